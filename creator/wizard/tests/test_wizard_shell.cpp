// The creator's shell: its windows, the ways out (quit window, closing), the about window, the links it
// opens, the help page beside the program, and the program's start without arguments.
#include "creator/wizard/wizard_shell.h"

#include "creator/wizard/about_window.h"
#include "creator/wizard/build_settings_page.h"
#include "creator/wizard/form_basics.h"
#include "creator/wizard/project_page.h"
#include "creator/wizard/quit_window.h"

#include "wizard_test_support.h"

#include <QDesktopServices>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QTextBrowser>

using namespace quillary;
using quillary::test::click;
using quillary::test::control;

// Receives what the wizard asks the desktop to open, instead of a browser.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    OpenedUrls() {
        for (const char* scheme : {"file", "http", "https"})
            QDesktopServices::setUrlHandler(QLatin1String(scheme), this, "open");
    }
    ~OpenedUrls() override {
        for (const char* scheme : {"file", "http", "https"})
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    }
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};

class TestWizardShell : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void createsSevenWindowsInOrderShowingOnlyTheProjectPage();
    void escapeAsksOnceAndNoStays_data();
    void escapeAsksOnceAndNoStays();
    void yesEndsFromAnyPage_data();
    void yesEndsFromAnyPage();
    void closingTheMainWindowEnds();
    void aboutWindowGoesAwayEveryWay_data();
    void aboutWindowGoesAwayEveryWay();
    void linksOpenTheirPages_data();
    void linksOpenTheirPages();
    void helpPageSitsBesideTheCreator();
    void helpPageBesideFirstThenInstalled_data();
    void helpPageBesideFirstThenInstalled();
    void shippedFileWithoutArgumentsOpensTheWizard();
    void shippedFileWithoutADisplaySaysSo();

private:
    std::unique_ptr<WizardShell> m_shell;
    int m_ends = 0;
};

void TestWizardShell::init() {
    m_shell = std::make_unique<WizardShell>();
    m_ends = 0;
    m_shell->setEndApplication([this] { ++m_ends; });
    m_shell->start();
    QVERIFY(QTest::qWaitForWindowActive(m_shell->projectPage()));
}

void TestWizardShell::cleanup() {
    m_shell.reset();
}

void TestWizardShell::createsSevenWindowsInOrderShowingOnlyTheProjectPage() {
    QStringList names;
    for (QWidget* w : m_shell->windows()) {
        names << w->objectName();
        QCOMPARE(w->isVisible(), w == m_shell->projectPage());
    }
    QCOMPARE(names, (QStringList{"TForm1", "TForm2", "TForm4", "TForm5", "TForm6", "TForm9", "TFormWarn1"}));
    QVERIFY(m_shell->projectPage()->windowTitle().contains("Quillary"));
    QVERIFY(m_shell->projectPage()->windowTitle().contains("ebook creation"));
    QCOMPARE(m_shell->projectPage()->size(), QSize(792, 571));
}

void TestWizardShell::escapeAsksOnceAndNoStays_data() {
    QTest::addColumn<QString>("from"); // the control that has the focus when Escape is pressed
    QTest::addColumn<bool>("answerWithEscape");
    QTest::newRow("page, answered No") << "" << false;
    QTest::newRow("title editor, answered No") << "eTitleEdit" << false;
    QTest::newRow("file list, answered Escape") << "CheckListBox2" << true;
}

void TestWizardShell::escapeAsksOnceAndNoStays() {
    QFETCH(QString, from);
    QFETCH(bool, answerWithEscape);
    TForm1* page = m_shell->projectPage();
    QWidget* target = from.isEmpty() ? page : page->findChild<QWidget*>(from);
    QVERIFY(target);
    QTest::keyClick(target, Qt::Key_Escape);
    TForm6* quit = m_shell->quitWindow();
    QVERIFY(quit->isVisible());
    // Escape again shows the same window again: there is only ever one.
    QTest::keyClick(target, Qt::Key_Escape);
    int shown = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        shown += (w->isVisible() && qobject_cast<TForm6*>(w)) ? 1 : 0;
    QCOMPARE(shown, 1);
    QVERIFY(page->isEnabled()); // the page stays usable under the question
    if (QTest::currentDataTag() == QByteArray("page, answered No"))
        test::photograph(quit, QStringLiteral("quit_window"));

    if (answerWithEscape)
        QTest::keyClick(quit, Qt::Key_Escape);
    else
        click(quit, "noup");
    QVERIFY(!quit->isVisible());
    QVERIFY(page->isVisible());
    QCOMPARE(m_ends, 0);
}

void TestWizardShell::yesEndsFromAnyPage_data() {
    QTest::addColumn<bool>("onBuildPage");
    QTest::newRow("project page") << false;
    QTest::newRow("build settings page") << true;
}

void TestWizardShell::yesEndsFromAnyPage() {
    QFETCH(bool, onBuildPage);
    if (onBuildPage) {
        m_shell->showBuildSettingsPage();
        QVERIFY(!m_shell->projectPage()->isVisible());
        QTest::keyClick(m_shell->buildSettingsPage(), Qt::Key_Escape);
    } else {
        QTest::keyClick(m_shell->projectPage(), Qt::Key_Escape);
    }
    QVERIFY(m_shell->quitWindow()->isVisible());
    click(m_shell->quitWindow(), "yesup");
    QCOMPARE(m_ends, 1);
}

void TestWizardShell::closingTheMainWindowEnds() {
    m_shell->projectPage()->close();
    QCOMPARE(m_ends, 1);
}

void TestWizardShell::aboutWindowGoesAwayEveryWay_data() {
    QTest::addColumn<QString>("way");
    QTest::newRow("close button") << "button";
    QTest::newRow("click on the background") << "background";
    QTest::newRow("closed from the frame") << "close";
    QTest::newRow("Escape") << "escape";
    QTest::newRow("Enter") << "enter";
    QTest::newRow("another window activated") << "deactivate";
}

void TestWizardShell::aboutWindowGoesAwayEveryWay() {
    QFETCH(QString, way);
    TForm1* page = m_shell->projectPage();
    click(page, "aboutup");
    TForm9* about = m_shell->aboutWindow();
    QVERIFY(QTest::qWaitForWindowActive(about));
    QCOMPARE(m_shell->model().wizardPosition, page->pos());
    auto* licence = about->findChild<QTextBrowser*>();
    QVERIFY(licence);
    QVERIFY(licence->isReadOnly());
    QVERIFY(licence->toPlainText().contains(QStringLiteral("LICENCE AGREEMENT")));
    QCOMPARE(licence->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    if (way == "button")
        test::photograph(about, QStringLiteral("about_window"));

    if (way == "button")
        click(about, "lquitup");
    else if (way == "background")
        QTest::mouseClick(about, Qt::LeftButton, {}, QPoint(10, 500));
    else if (way == "close")
        QVERIFY(!about->close()); // refused: the window is only hidden, never destroyed
    else if (way == "escape")
        QTest::keyClick(licence, Qt::Key_Escape);
    else if (way == "enter")
        QTest::keyClick(about, Qt::Key_Return);
    else {
        m_shell->quitWindow()->show();
        m_shell->quitWindow()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_shell->quitWindow()));
    }
    QVERIFY(!about->isVisible());
    QVERIFY(page->isVisible());
    QCOMPARE(m_ends, 0);
}

void TestWizardShell::linksOpenTheirPages_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QUrl>("opened");
    const QUrl help =
        QUrl::fromLocalFile(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("quillaryhelp.html")));
    // The site as the build sets it, with or without its closing "/".
    QString site = QStringLiteral(QUILLARY_MAKER_SITE);
    if (site.endsWith('/'))
        site.chop(1);
    QTest::newRow("help") << "page"
                          << "helpup" << help;
    QTest::newRow("what's new") << "page"
                                << "wnewup" << QUrl(site + "/whatsnew");
    QTest::newRow("product logo") << "page"
                                  << "Image1" << QUrl(site);
    QTest::newRow("about window's picture") << "about"
                                            << "Image1" << QUrl(site);
}

void TestWizardShell::linksOpenTheirPages() {
    QFETCH(QString, window);
    QFETCH(QString, control);
    QFETCH(QUrl, opened);
    OpenedUrls desktop;
    QWidget* form = m_shell->projectPage();
    if (window == "about") {
        click(form, "aboutup");
        form = m_shell->aboutWindow();
        QVERIFY(QTest::qWaitForWindowActive(form));
    }
    // The help page is looked for beside the program, whatever the current folder.
    QTemporaryDir elsewhere;
    const QString before = QDir::currentPath();
    QDir::setCurrent(elsewhere.path());
    QWidget* target = form->findChild<QWidget*>(control);
    QVERIFY(target);
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(5, 5));
    QDir::setCurrent(before);
    QCOMPARE(desktop.urls, QList<QUrl>{opened});
    QVERIFY(form->isVisible()); // following a link leaves the window where it was
}

void TestWizardShell::helpPageSitsBesideTheCreator() {
    QFileInfo help(QStringLiteral(QUILLARY_HELP_PAGE));
    QVERIFY(help.isFile());
#ifdef QUILLARY_SHIPPED_FILE
    QCOMPARE(help.absolutePath(), QFileInfo(QStringLiteral(QUILLARY_SHIPPED_FILE)).absolutePath());
#endif
    QFile file(help.absoluteFilePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    for (const char* part : {"The wizard", "The command line", "What an eBook needs to run", "quillary build"})
        QVERIFY2(text.contains(QLatin1String(part)), part);
}

// A build runs the creator beside its help page; an installed one (bin/quillary) finds it in the data
// folder (share/quillary/), wherever the prefix is.
void TestWizardShell::helpPageBesideFirstThenInstalled_data() {
    QTest::addColumn<bool>("beside");
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QString>("opened");
    QTest::newRow("build tree") << true << false << "bin/quillaryhelp.html";
    QTest::newRow("installed") << false << true << "share/quillary/quillaryhelp.html";
    QTest::newRow("both: beside wins") << true << true << "bin/quillaryhelp.html";
    QTest::newRow("neither: beside, failing quietly") << false << false << "bin/quillaryhelp.html";
}

void TestWizardShell::helpPageBesideFirstThenInstalled() {
    QFETCH(bool, beside);
    QFETCH(bool, installed);
    QFETCH(QString, opened);
    QTemporaryDir prefix;
    const QDir bin(prefix.filePath(QStringLiteral("bin")));
    const QString installedDir = QDir::cleanPath(bin.filePath(QStringLiteral(QUILLARY_INSTALLED_HELP_DIR)));
    QVERIFY(QDir().mkpath(bin.path()) && QDir().mkpath(installedDir));
    QCOMPARE(QDir(prefix.path()).relativeFilePath(installedDir), QStringLiteral("share/quillary"));
    for (const auto& [wanted, folder] : {std::pair{beside, bin.path()}, std::pair{installed, installedDir}}) {
        QFile page(QDir(folder).filePath(QStringLiteral("quillaryhelp.html")));
        QVERIFY(!wanted || page.open(QIODevice::WriteOnly));
    }
    QCOMPARE(helpPageUrl(bin.path()), QUrl::fromLocalFile(prefix.filePath(opened)));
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

void TestWizardShell::shippedFileWithoutADisplaySaysSo() {
#ifndef QUILLARY_SHIPPED_FILE
    QSKIP("sanitizer builds pack no quillary file");
#else
    QProcess creator;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QLatin1String(name));
    creator.setProcessEnvironment(env);
    creator.start(QStringLiteral(QUILLARY_SHIPPED_FILE), {});
    QVERIFY(creator.waitForFinished(30000));
    QCOMPARE(creator.exitStatus(), QProcess::NormalExit);
    QCOMPARE(creator.exitCode(), 2);
    QVERIFY(creator.readAllStandardError().contains("no display to open the wizard on"));
#endif
}

QTEST_MAIN(TestWizardShell)
#include "test_wizard_shell.moc"
