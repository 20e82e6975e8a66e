// The creator's shell: its windows, the ways out (quit window, closing), the about window, the links it
// opens, the help page beside the program, and the program's start without arguments.
#include "creator/wizard/wizard_shell.h"

#include "creator/testing/fake_creator.h"
#include "creator/wizard/about_window.h"
#include "creator/wizard/build_settings_page.h"
#include "creator/wizard/directory_picker.h"
#include "creator/wizard/form_basics.h"
#include "creator/wizard/project_page.h"
#include "creator/wizard/quit_window.h"
#include "creator/wizard/status_window.h"
#include "creator/wizard/warning_window.h"

#include "wizard_test_support.h"

#include <QAccessible>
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
    void everyPictureButtonIsAButton();
    void tabOrder_data();
    void tabOrder();
    void buttonsAnswerEnterAndSpace_data();
    void buttonsAnswerEnterAndSpace();
    void escapeOnAButtonKeepsItsMeaning_data();
    void escapeOnAButtonKeepsItsMeaning();

private:
    // Brings `window` up as an author meets it ("page", "picker", "warning", "quit", "about", "build",
    // "status"), over a book of two pages in `book` that Refresh has listed, nothing ticked. The status
    // window comes after a compile, with DONE shown. Returns the window, active.
    QWidget* bringUp(const QString& window, const QTemporaryDir& book);
    // A key as the keyboard sends it: to the active window, which hands it to its focus.
    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QVERIFY(QGuiApplication::focusWindow());
        QTest::keyClick(QGuiApplication::focusWindow(), key, modifiers);
    }
    QStringList ticked();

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
    QCOMPARE(names, (QStringList{"ProjectPage", "DirectoryPicker", "StatusWindow", "BuildSettingsPage", "QuitWindow",
                                 "AboutWindow", "WarningWindow"}));
    QVERIFY(m_shell->projectPage()->windowTitle().contains("Quillary"));
    QVERIFY(m_shell->projectPage()->windowTitle().contains("ebook creation"));
    QCOMPARE(m_shell->projectPage()->size(), QSize(792, 571));
}

void TestWizardShell::escapeAsksOnceAndNoStays_data() {
    QTest::addColumn<QString>("from"); // the control that has the focus when Escape is pressed
    QTest::addColumn<bool>("answerWithEscape");
    QTest::newRow("page, answered No") << "" << false;
    QTest::newRow("title editor, answered No") << "titleEdit" << false;
    QTest::newRow("file list, answered Escape") << "fileList" << true;
}

void TestWizardShell::escapeAsksOnceAndNoStays() {
    QFETCH(QString, from);
    QFETCH(bool, answerWithEscape);
    ProjectPage* page = m_shell->projectPage();
    QWidget* target = from.isEmpty() ? page : test::control<QWidget>(page, from);
    QTest::keyClick(target, Qt::Key_Escape);
    QuitWindow* quit = m_shell->quitWindow();
    QVERIFY(quit->isVisible());
    // Escape again shows the same window again: there is only ever one.
    QTest::keyClick(target, Qt::Key_Escape);
    int shown = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        shown += (w->isVisible() && qobject_cast<QuitWindow*>(w)) ? 1 : 0;
    QCOMPARE(shown, 1);
    QVERIFY(page->isEnabled()); // the page stays usable under the question
    if (QTest::currentDataTag() == QByteArray("page, answered No"))
        test::photograph(quit, QStringLiteral("quit_window"));

    if (answerWithEscape)
        QTest::keyClick(quit, Qt::Key_Escape);
    else
        click(quit, "noButton");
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
    click(m_shell->quitWindow(), "yesButton");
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
    ProjectPage* page = m_shell->projectPage();
    click(page, "aboutButton");
    AboutWindow* about = m_shell->aboutWindow();
    QVERIFY(QTest::qWaitForWindowActive(about));
    QCOMPARE(m_shell->model().wizardPosition, page->pos());
    auto* licence = test::control<QTextBrowser>(about, "licenceText");
    QVERIFY(licence->isReadOnly());
    QVERIFY(licence->toPlainText().contains(QStringLiteral("LICENCE AGREEMENT")));
    QCOMPARE(licence->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    if (way == "button")
        test::photograph(about, QStringLiteral("about_window"));

    if (way == "button")
        click(about, "closeButton");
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
                          << "helpButton" << help;
    QTest::newRow("what's new") << "page"
                                << "whatsNewButton" << QUrl(site + "/whatsnew");
    QTest::newRow("product logo") << "page"
                                  << "logo" << QUrl(site);
    QTest::newRow("about window's picture") << "about"
                                            << "logo" << QUrl(site);
}

void TestWizardShell::linksOpenTheirPages() {
    QFETCH(QString, window);
    QFETCH(QString, control);
    QFETCH(QUrl, opened);
    OpenedUrls desktop;
    QWidget* form = m_shell->projectPage();
    if (window == "about") {
        click(form, "aboutButton");
        form = m_shell->aboutWindow();
        QVERIFY(QTest::qWaitForWindowActive(form));
    }
    // The help page is looked for beside the program, whatever the current folder.
    QTemporaryDir elsewhere;
    const QString before = QDir::currentPath();
    QDir::setCurrent(elsewhere.path());
    QWidget* target = test::control<QWidget>(form, control);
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

QWidget* TestWizardShell::bringUp(const QString& window, const QTemporaryDir& book) {
    ProjectPage* page = m_shell->projectPage();
    test::writeTree(book.path(), {"index.html", "notes.txt"});
    // The creator lives beside the book, so a compile writes there and has a viewer stub to copy.
    m_shell->model().job.creatorFile = book.filePath(QStringLiteral("quillary"));
    testing::writeFakeCreator(m_shell->model().job.creatorFile);
    m_shell->directoryPicker()->setCurrentFolder(book.path());
    click(page, "refreshButton");
    QWidget* shown = page;
    if (window == "picker") {
        click(page, "browseButton");
        shown = m_shell->directoryPicker();
    } else if (window == "warning") {
        click(page, "nextButton");
        shown = m_shell->warningWindow();
    } else if (window == "quit") {
        QTest::keyClick(page, Qt::Key_Escape);
        shown = m_shell->quitWindow();
    } else if (window == "about") {
        click(page, "aboutButton");
        shown = m_shell->aboutWindow();
    } else if (window == "build" || window == "status") {
        click(page, "selectAllButton");
        click(page, "nextButton");
        shown = m_shell->buildSettingsPage();
        if (window == "status") {
            if (!QTest::qWaitForWindowActive(shown))
                return nullptr;
            click(shown, "compileButton");
            shown = m_shell->statusWindow();
            QWidget* done = control<QWidget>(shown, "doneButton");
            if (!QTest::qWaitFor([done] { return done->isVisible(); }, 30000))
                return nullptr;
        }
    }
    if (!QTest::qWaitForWindowActive(shown))
        qWarning("%s did not become active", qPrintable(window));
    return shown;
}

QStringList TestWizardShell::ticked() {
    auto* list = control<QListWidget>(m_shell->projectPage(), "fileList");
    QStringList names;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            names << QFileInfo(list->item(i)->text()).fileName();
    return names;
}

// Every picture button of every window: reached by Tab, named for screen readers, a push button to them.
void TestWizardShell::everyPictureButtonIsAButton() {
    int buttons = 0;
    for (QWidget* window : m_shell->windows()) {
        for (PictureButton* button : window->findChildren<PictureButton*>()) {
            const QString where = window->objectName() + "/" + button->objectName();
            QVERIFY2(button->focusPolicy() == Qt::TabFocus, qPrintable(where));
            QVERIFY2(!button->accessibleName().isEmpty() && button->accessibleName() != button->objectName(),
                     qPrintable(where));
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
            QVERIFY2(accessible && accessible->role() == QAccessible::Button, qPrintable(where));
            ++buttons;
        }
    }
    QCOMPARE(buttons, 18);
}

// Tab walks each window in this order and comes round to the first control again.
void TestWizardShell::tabOrder_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QStringList>("order");
    QTest::newRow("project page") << "page"
                                  << QStringList{"titleEdit",
                                                 "authorEdit",
                                                 "homePageEdit",
                                                 "emailEdit",
                                                 "documentExtensionsEdit",
                                                 "imageExtensionsEdit",
                                                 "includeMultimediaCheck",
                                                 "multimediaExtensionsEdit",
                                                 "browseButton",
                                                 "refreshButton",
                                                 "fileList",
                                                 "deselectAllButton",
                                                 "selectAllButton",
                                                 "followOutsideLinksCheck",
                                                 "nextButton",
                                                 "helpButton",
                                                 "aboutButton",
                                                 "whatsNewButton"};
    QTest::newRow("directory picker") << "picker" << QStringList{"folderList", "acceptButton", "driveBox"};
    QTest::newRow("warning window") << "warning" << QStringList{"okButton"};
    QTest::newRow("quit window") << "quit" << QStringList{"noButton", "yesButton"};
    QTest::newRow("about window") << "about" << QStringList{"licenceText", "closeButton"};
    QTest::newRow("build settings page") << "build"
                                         << QStringList{"startPageBox",     "splashBox",      "logoBox",
                                                        "iconBox",          "sizeBox",        "widthEdit",
                                                        "heightEdit",       "positionBox",    "topEdit",
                                                        "leftEdit",         "driveBox",       "outputFolderList",
                                                        "outputFolderEdit", "outputNameEdit", "printCheck",
                                                        "quitWithEscCheck", "searchCheck",    "headBox",
                                                        "compressCheck",    "previousButton", "previewButton",
                                                        "compileButton",    "quitButton"};
    QTest::newRow("status window") << "status" << QStringList{"doneButton", "statusLines"};
}

void TestWizardShell::tabOrder() {
    QFETCH(QString, window);
    QFETCH(QStringList, order);
    QTemporaryDir book;
    QWidget* shown = bringUp(window, book);
    QVERIFY(shown);
    test::control<QWidget>(shown, order.first())->setFocus(Qt::TabFocusReason);
    QStringList walked{QApplication::focusWidget()->objectName()};
    for (int i = 0; i < order.size(); ++i) {
        press(Qt::Key_Tab);
        QVERIFY(QApplication::focusWidget());
        QCOMPARE(QApplication::focusWidget()->window(), shown);
        walked << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(walked, order + QStringList{order.first()});
    if (window == "page") {
        // The focus mark on a picture button, as the author sees it.
        test::control<QWidget>(shown, "browseButton")->setFocus(Qt::TabFocusReason);
        test::photograph(shown, QStringLiteral("project_page_focus_on_browse"));
    }
}

// Enter and Space do what a left click does, on every picture button of every window.
void TestWizardShell::buttonsAnswerEnterAndSpace_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("key");
    const struct {
        const char* what;
        const char* window;
        const char* button;
    } rows[] = {
        {"Browse", "page", "browseButton"},
        {"Refresh", "page", "refreshButton"},
        {"Deselect all", "page", "deselectAllButton"},
        {"Select all", "page", "selectAllButton"},
        {"Next", "page", "nextButton"},
        {"Help", "page", "helpButton"},
        {"About", "page", "aboutButton"},
        {"What's new", "page", "whatsNewButton"},
        {"Accept", "picker", "acceptButton"},
        {"OK", "warning", "okButton"},
        {"Yes", "quit", "yesButton"},
        {"No", "quit", "noButton"},
        {"Close", "about", "closeButton"},
        {"Previous", "build", "previousButton"},
        {"Compile", "build", "compileButton"},
        {"QUIT", "build", "quitButton"},
        {"DONE", "status", "doneButton"},
    };
    for (const auto& row : rows) {
        QTest::addRow("%s by Enter", row.what) << row.window << row.button << int(Qt::Key_Return);
        QTest::addRow("%s by Space", row.what) << row.window << row.button << int(Qt::Key_Space);
    }
}

void TestWizardShell::buttonsAnswerEnterAndSpace() {
    QFETCH(QString, window);
    QFETCH(QString, button);
    QFETCH(int, key);
    QTemporaryDir book;
    QWidget* shown = bringUp(window, book);
    QVERIFY(shown);
    ProjectPage* page = m_shell->projectPage();
    if (button == "deselectAllButton" || button == "refreshButton")
        click(page, "selectAllButton"); // something to deselect, or for Refresh to untick
    OpenedUrls desktop;
    control<QWidget>(shown, qPrintable(button))->setFocus(Qt::TabFocusReason);
    press(Qt::Key(key));

    const QUrl help =
        QUrl::fromLocalFile(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("quillaryhelp.html")));
    const QString what = QString::fromLatin1(QTest::currentDataTag()).section(QLatin1String(" by "), 0, 0);
    if (what == "Browse")
        QVERIFY(m_shell->directoryPicker()->isVisible());
    else if (what == "Refresh" || what == "Deselect all")
        QVERIFY(ticked().isEmpty() && page->lastScan().entries.size() == 2);
    else if (what == "Select all" || what == "Accept")
        QCOMPARE(ticked(), (QStringList{"index.html", "notes.txt"}));
    else if (what == "Next")
        QVERIFY(m_shell->warningWindow()->isVisible() && !page->isEnabled());
    else if (what == "Help")
        QCOMPARE(desktop.urls, QList<QUrl>{help});
    else if (what == "What's new")
        QCOMPARE(desktop.urls.size(), 1);
    else if (what == "About")
        QVERIFY(m_shell->aboutWindow()->isVisible());
    else if (what == "OK")
        QVERIFY(page->isEnabled());
    else if (what == "Yes" || what == "QUIT")
        QCOMPARE(m_ends, 1);
    else if (what == "Previous")
        QVERIFY(page->isVisible());
    else if (what == "Compile")
        QVERIFY(m_shell->statusWindow()->isVisible() && !m_shell->buildSettingsPage()->isEnabled());
    else if (what == "DONE")
        QVERIFY(m_shell->buildSettingsPage()->isEnabled());
    // Buttons that close their window: it is gone.
    if (what == "Accept" || what == "OK" || what == "No" || what == "Close" || what == "Previous" || what == "DONE")
        QVERIFY(!shown->isVisible());
    if (what != "Yes" && what != "QUIT")
        QCOMPARE(m_ends, 0);
    if (what == "Compile")
        QTRY_VERIFY_WITH_TIMEOUT(control<QWidget>(m_shell->statusWindow(), "doneButton")->isVisible(), 30000);
}

// Escape means what it meant before the buttons took the focus: the quit question on the pages, No in the
// quit window, away with the picker, the about window and the warning.
void TestWizardShell::escapeOnAButtonKeepsItsMeaning_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("asksToQuit");
    QTest::newRow("project page, Browse") << "page"
                                          << "browseButton" << true;
    QTest::newRow("build settings page, Compile") << "build"
                                                  << "compileButton" << true;
    QTest::newRow("picker, Accept") << "picker"
                                    << "acceptButton" << false;
    QTest::newRow("quit window, Yes") << "quit"
                                      << "yesButton" << false;
    QTest::newRow("about window, Close") << "about"
                                         << "closeButton" << false;
    QTest::newRow("warning window, OK") << "warning"
                                        << "okButton" << false;
}

void TestWizardShell::escapeOnAButtonKeepsItsMeaning() {
    QFETCH(QString, window);
    QFETCH(QString, button);
    QFETCH(bool, asksToQuit);
    QTemporaryDir book;
    QWidget* shown = bringUp(window, book);
    QVERIFY(shown);
    control<QWidget>(shown, qPrintable(button))->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Escape);
    QCOMPARE(m_shell->quitWindow()->isVisible(), asksToQuit);
    QCOMPARE(shown->isVisible(), asksToQuit); // the page stays under the question; a small window goes
    QVERIFY(m_shell->projectPage()->isEnabled());
    if (window == "picker")
        QVERIFY(ticked().isEmpty()); // Escape in the picker accepts nothing
    QCOMPARE(m_ends, 0);
}

QTEST_MAIN(TestWizardShell)
#include "test_wizard_shell.moc"
