// `cmake --install` of this build into a temporary DESTDIR, with the prefix of the Debian package: the files
// it lays out, what the validators of each kind of file say, and the installed creator at work.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Run {
    int code = -1;
    QString out;
    QString err;
};

Run run(const QString& program, const QStringList& arguments, const QProcessEnvironment& env = {}) {
    QProcess process;
    if (!env.isEmpty())
        process.setProcessEnvironment(env);
    process.start(program, arguments);
    Run result;
    if (!process.waitForFinished(120000)) {
        result.err = QStringLiteral("%1 did not finish: %2").arg(program, process.errorString());
        return result;
    }
    result.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

constexpr auto kMetainfo = "usr/share/metainfo/" QUILLARY_APPSTREAM_ID ".metainfo.xml";

// Everything `cmake --install --prefix /usr` writes, and so everything the Debian package holds.
struct InstalledFile {
    const char* what;
    const char* path;
    bool executable;
    const char* sameAs;
};
constexpr InstalledFile kInstalledFiles[] = {
    {"program", "usr/bin/quillary", true, QUILLARY_BUILD_DIR "/quillary"},
    {"preview program", "usr/libexec/quillary/quillary-preview", true, QUILLARY_BUILD_DIR "/quillary-preview"},
    {"help page", "usr/share/quillary/quillaryhelp.html", false, QUILLARY_SOURCE_DIR "/assets/quillaryhelp.html"},
#ifdef QUILLARY_WINDOWS_HEAD_BUILT
    {"Windows head", "usr/share/quillary/bookview.exe", false, QUILLARY_BUILD_DIR "/bookview.exe"},
#endif
    {"desktop entry", "usr/share/applications/quillary.desktop", false,
     QUILLARY_SOURCE_DIR "/assets/desktop/quillary.desktop"},
    {"icon", "usr/share/icons/hicolor/scalable/apps/quillary.svg", false,
     QUILLARY_SOURCE_DIR "/assets/desktop/quillary.svg"},
    {"AppStream data", kMetainfo, false, ""},
    {"manual page", "usr/share/man/man1/quillary.1.gz", false, ""},
    {"bash completion", "usr/share/bash-completion/completions/quillary", false,
     QUILLARY_SOURCE_DIR "/assets/desktop/quillary.bash-completion"},
    {"licence", "usr/share/doc/quillary/copyright", false, ""},
    {"changelog", "usr/share/doc/quillary/changelog.gz", false, ""},
};

} // namespace

class TestInstall : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void laysOutExactlyTheseFiles_data();
    void laysOutExactlyTheseFiles();
    void installsNothingElse();
    void validatorsAccept_data();
    void validatorsAccept();
    void manualPageNamesEveryCommandAndOption();
    void copyrightCarriesTheLicence();
    void bashCompletesFromTheInstalledProgram_data();
    void bashCompletesFromTheInstalledProgram();
    void installedCreatorBuildsABook();

private:
    QString installed(const QString& path) const { return m_root.filePath(path); }
    QTemporaryDir m_root;
};

void TestInstall::initTestCase() {
    QVERIFY(m_root.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DESTDIR"), m_root.path());
    const Run install = run(QStringLiteral(QUILLARY_CMAKE),
                            {QStringLiteral("--install"), QStringLiteral(QUILLARY_BUILD_DIR),
                             QStringLiteral("--prefix"), QStringLiteral("/usr")},
                            env);
    QVERIFY2(install.code == 0, qPrintable(install.out + install.err));
}

void TestInstall::laysOutExactlyTheseFiles_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("executable");
    QTest::addColumn<QString>("sameAs"); // the file of the source or build tree it copies, or empty
    for (const InstalledFile& f : kInstalledFiles)
        QTest::newRow(f.what) << QString::fromLatin1(f.path) << f.executable << QString::fromLatin1(f.sameAs);
}

void TestInstall::laysOutExactlyTheseFiles() {
    QFETCH(QString, path);
    QFETCH(bool, executable);
    QFETCH(QString, sameAs);
    const QFileInfo file(installed(path));
    QVERIFY2(file.isFile(), qPrintable(path));
    QVERIFY(file.size() > 0);
    QCOMPARE(file.isExecutable(), executable);
    QVERIFY(file.permissions().testFlag(QFileDevice::ReadOther));
    QVERIFY(!file.permissions().testFlag(QFileDevice::WriteOther));
    if (!sameAs.isEmpty())
        QVERIFY2(readAll(file.filePath()) == readAll(sameAs), qPrintable(path + " differs from " + sameAs));
}

void TestInstall::installsNothingElse() {
    QStringList expected;
    for (const InstalledFile& f : kInstalledFiles)
        expected << QString::fromLatin1(f.path);
    QStringList found;
    QDirIterator it(m_root.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry(it.next());
        if (!entry.isDir() || entry.isSymLink())
            found << QDir(m_root.path()).relativeFilePath(entry.filePath());
    }
    expected.sort();
    found.sort();
    QCOMPARE(found, expected);
}

void TestInstall::validatorsAccept_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");

    QTest::newRow("desktop entry") << "desktop-file-validate"
                                   << QStringList{installed(QStringLiteral("usr/share/applications/quillary.desktop"))};
    QTest::newRow("AppStream data") << "appstreamcli"
                                    << QStringList{QStringLiteral("validate"), QStringLiteral("--no-net"),
                                                   QStringLiteral("--pedantic"), installed(QLatin1String(kMetainfo))};
    // man -l with warnings on: groff's complaints reach standard error.
    QTest::newRow("manual page") << "man"
                                 << QStringList{QStringLiteral("--warnings"), QStringLiteral("-l"),
                                                installed(QStringLiteral("usr/share/man/man1/quillary.1.gz"))};
    QTest::newRow("bash completion") << "bash"
                                     << QStringList{QStringLiteral("-n"),
                                                    installed(QStringLiteral(
                                                        "usr/share/bash-completion/completions/quillary"))};
}

void TestInstall::validatorsAccept() {
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MANWIDTH"), QStringLiteral("100"));
    env.insert(QStringLiteral("MANPAGER"), QStringLiteral("cat"));
    const Run check = run(program, arguments, env);
    QVERIFY2(check.code == 0, qPrintable(program + ": " + check.out + check.err));
    // The AppStream validator reports pedantic remarks on standard output and still succeeds; only its
    // remark on the example domain in the id ("cid-maybe-not-rdns") is accepted.
    const QStringList remarks = (check.out + check.err)
                                    .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                    .filter(QRegularExpression(QStringLiteral("^[EWIP]: ")));
    for (const QString& remark : remarks)
        QVERIFY2(remark.contains(QLatin1String("cid-maybe-not-rdns")), qPrintable(remark));
    if (program != QLatin1String("appstreamcli") && program != QLatin1String("man"))
        QVERIFY2(check.out.trimmed().isEmpty() && check.err.trimmed().isEmpty(), qPrintable(check.out + check.err));
    if (program == QLatin1String("man"))
        QVERIFY2(check.err.trimmed().isEmpty(), qPrintable(check.err));
}

// The manual page is written from the program's --help, so every command and option must come through
// help2man's rewriting, and the version is the one of --version.
void TestInstall::manualPageNamesEveryCommandAndOption() {
    const QString program = installed(QStringLiteral("usr/bin/quillary"));
    const Run help = run(program, {QStringLiteral("--help")});
    QCOMPARE(help.code, 0);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MANWIDTH"), QStringLiteral("200"));
    env.insert(QStringLiteral("MAN_KEEP_FORMATTING"), QString());
    const Run page = run(QStringLiteral("man"),
                         {QStringLiteral("-E"), QStringLiteral("ascii"), QStringLiteral("-l"),
                          installed(QStringLiteral("usr/share/man/man1/quillary.1.gz"))},
                         env);
    QCOMPARE(page.code, 0);
    QString text = page.out;
    text.remove(QRegularExpression(QStringLiteral(".\b"))); // overstrike bold and underline

    QSet<QString> names;
    for (const QRegularExpressionMatch& m :
         QRegularExpression(QStringLiteral("(?<![\\w-])--?[a-z][a-z-]*")).globalMatch(help.out))
        names.insert(m.captured());
    for (const char* command : {"quillary build", "quillary check", "quillary info"})
        names.insert(QLatin1String(command));
    QVERIFY(names.contains(QStringLiteral("--no-link-check")));
    for (const QString& name : names)
        QVERIFY2(text.contains(name), qPrintable(name + " is not in the manual page"));

    const Run version = run(program, {QStringLiteral("--version")});
    QCOMPARE(version.out.trimmed(), QStringLiteral("quillary " QUILLARY_VERSION));
    QVERIFY2(text.contains(QStringLiteral("quillary " QUILLARY_VERSION)), qPrintable(text.right(300)));
}

void TestInstall::copyrightCarriesTheLicence() {
    const QString copyright = QString::fromUtf8(readAll(installed(QStringLiteral("usr/share/doc/quillary/copyright"))));
    QVERIFY(copyright.startsWith(
        QLatin1String("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n")));
    const QString licence =
        QString::fromUtf8(readAll(QStringLiteral(QUILLARY_SOURCE_DIR "/assets/creator/licence.txt")));
    const QStringList lines = licence.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY(lines.size() > 10);
    for (const QString& line : lines)
        QVERIFY2(copyright.contains(QLatin1String("\n ") + line.trimmed() + QLatin1Char('\n')), qPrintable(line));
}

// The completion asks the installed program for its options, so it cannot fall behind --help.
void TestInstall::bashCompletesFromTheInstalledProgram_data() {
    QTest::addColumn<QString>("words");
    QTest::addColumn<QString>("offered");
    QTest::newRow("command") << "quillary ch"
                             << "check";
    QTest::newRow("options") << "quillary build pages --no-"
                             << "--no-esc --no-link-check --no-multimedia --no-print --no-search";
    QTest::newRow("window size") << "quillary build pages --size 1"
                                 << "1024x768 1152x864 1280x1024";
    QTest::newRow("the head") << "quillary build pages --for "
                              << "linux windows";
    QTest::newRow("a text is not completed") << "quillary build pages --title "
                                             << "";
}

void TestInstall::bashCompletesFromTheInstalledProgram() {
    QFETCH(QString, words);
    QFETCH(QString, offered);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PATH"), installed(QStringLiteral("usr/bin")) + QStringLiteral(":/usr/bin:/bin"));
    // compopt only works while bash itself completes; here it has nothing to do.
    const QString script = QStringLiteral(
        "source \"$1\"; compopt() { :; }; read -ra COMP_WORDS <<<\"$2\"; [[ $2 == *' ' ]] && COMP_WORDS+=(''); "
        "COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _quillary; echo \"${COMPREPLY[*]}\"");
    const Run complete = run(QStringLiteral("bash"),
                             {QStringLiteral("-c"), script, QStringLiteral("bash"),
                              installed(QStringLiteral("usr/share/bash-completion/completions/quillary")), words},
                             env);
    QVERIFY2(complete.code == 0, qPrintable(complete.err));
    QCOMPARE(complete.out.trimmed(), offered);
}

void TestInstall::installedCreatorBuildsABook() {
    QTemporaryDir work;
    const QDir folder(work.filePath(QStringLiteral("pages")));
    QVERIFY(QDir().mkpath(folder.filePath(QStringLiteral("pictures"))));
    const QList<std::pair<QString, QByteArray>> files = {
        {QStringLiteral("index.html"),
         "<html><body><a href=\"more.html\">more</a><img src=\"pictures/dot.gif\"></body></html>"},
        {QStringLiteral("more.html"), "<html><body><a href=\"index.html\">back</a></body></html>"},
        {QStringLiteral("pictures/dot.gif"), QByteArray::fromBase64("R0lGODlhAQABAAAAACw=")},
    };
    for (const auto& [name, bytes] : files) {
        QFile f(folder.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
    }
    const QString program = installed(QStringLiteral("usr/bin/quillary"));
    const QString book = work.filePath(QStringLiteral("book.exe"));
    const Run build = run(program, {QStringLiteral("build"), folder.path(), QStringLiteral("-o"), book,
                                    QStringLiteral("--title"), QStringLiteral("Installed")});
    QVERIFY2(build.code == 0, qPrintable(build.out + build.err));
    QVERIFY(QFileInfo(book).isExecutable());

    const Run info = run(program, {QStringLiteral("info"), book});
    QVERIFY2(info.code == 0, qPrintable(info.out + info.err));
    QVERIFY(info.out.contains(QLatin1String("Installed")));
    QVERIFY(info.out.contains(QLatin1String("Files: 4 files"))); // the three and the book's search page
    for (const auto& [name, bytes] : files)
        QVERIFY2(info.out.contains(QLatin1Char('/') + name), qPrintable(name));

    // The preview program is found where it is installed: a folder that is none is refused by it.
    const Run preview = run(program, {QStringLiteral("preview"), work.filePath(QStringLiteral("none"))});
    QCOMPARE(preview.code, 2);
    QVERIFY2(preview.err.contains(QLatin1String("is not a folder")), qPrintable(preview.err));
}

QTEST_GUILESS_MAIN(TestInstall)
#include "test_install.moc"
