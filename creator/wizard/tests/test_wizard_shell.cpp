// The creator's shell: its windows, the way out, and the program's start without arguments.
#include "creator/wizard/wizard_shell.h"

#include "creator/wizard/project_page.h"

#include <QProcess>
#include <QtTest>

using namespace quillary;

class TestWizardShell : public QObject {
    Q_OBJECT
private slots:
    void createsSevenWindowsInOrderShowingOnlyTheProjectPage();
    void shippedFileWithoutArgumentsOpensTheWizard();
};

void TestWizardShell::createsSevenWindowsInOrderShowingOnlyTheProjectPage() {
    WizardShell shell;
    shell.start();
    QVERIFY(QTest::qWaitForWindowExposed(shell.projectPage()));
    QStringList names;
    for (QWidget* w : shell.windows()) {
        names << w->objectName();
        QCOMPARE(w->isVisible(), w == shell.projectPage());
    }
    QCOMPARE(names, (QStringList{"TForm1", "TForm2", "TForm4", "TForm5", "TForm6", "TForm9", "TFormWarn1"}));
}

void TestWizardShell::shippedFileWithoutArgumentsOpensTheWizard() {
#ifndef QUILLARY_SHIPPED_FILE
    QSKIP("sanitizer builds pack no quillary file");
#else
    // Without arguments the program no longer answers with a usage error: it opens its window and keeps
    // running until the window is closed.
    QProcess creator;
    creator.start(QStringLiteral(QUILLARY_SHIPPED_FILE), {});
    QVERIFY(creator.waitForStarted());
    QVERIFY2(!creator.waitForFinished(3000), creator.readAllStandardError().constData());
    creator.kill();
    creator.waitForFinished();
#endif
}

QTEST_MAIN(TestWizardShell)
#include "test_wizard_shell.moc"
