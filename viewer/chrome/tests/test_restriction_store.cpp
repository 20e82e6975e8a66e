// The five browser restriction values, kept in an INI file under the policy key's path.
#include "viewer/chrome/restriction_store.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using quillary::viewer::RestrictionStore;

class TestRestrictionStore : public QObject {
    Q_OBJECT
private slots:
    void writesAllFiveUnderTheKeyPath();
    void unwritableStoreReportsFailure();
};

void TestRestrictionStore::writesAllFiveUnderTheKeyPath() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The folder is made on the first write.
    const QString path = dir.filePath(QStringLiteral("config/Quillary/bookview.ini"));
    const RestrictionStore store(path);
    QVERIFY(store.write(1));
    QSettings file(path, QSettings::IniFormat);
    const QStringList names = RestrictionStore::names(RestrictionStore::Order::Standard);
    QCOMPARE(names.size(), 5);
    for (const QString& name : names)
        QCOMPARE(file.value(RestrictionStore::keyPath() + QLatin1Char('/') + name).toInt(), 1);

    QVERIFY(store.write(0, RestrictionStore::Order::Deactivate));
    file.sync();
    for (const QString& name : names)
        QCOMPARE(file.value(RestrictionStore::keyPath() + QLatin1Char('/') + name).toInt(), 0);
    // The other order holds the same five names.
    QStringList deactivate = RestrictionStore::names(RestrictionStore::Order::Deactivate);
    QStringList standard = names;
    deactivate.sort();
    standard.sort();
    QCOMPARE(deactivate, standard);
}

void TestRestrictionStore::unwritableStoreReportsFailure() {
    QTemporaryDir dir;
    QFile blocker(dir.filePath(QStringLiteral("a-file")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A folder that can never be made, even by the superuser.
    const RestrictionStore store(blocker.fileName() + QStringLiteral("/bookview.ini"));
    QVERIFY(!store.write(1));
    QCOMPARE(store.read(QStringLiteral("NoFileNew")), -1);
}

QTEST_GUILESS_MAIN(TestRestrictionStore)
#include "test_restriction_store.moc"
