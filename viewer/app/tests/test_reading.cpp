// Reading a book in the window: the reader's keys, the find bar, links to the web and the place the
// book remembers, over a real book, a real content server and a real browser view (offscreen).
#include "viewer/app/tests/test_window_controls.h"
#include "viewer/tests/fake_opener.h"
#include "viewer/tests/test_window_book.h"

#include "creator/search/search_index.h"
#include "server/book_loader.h"
#include "viewer/app/main_window.h"
#include "viewer/app/window_mode.h"
#include "viewer/reading/find_bar.h"
#include "viewer/reading/search_panel.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>

using namespace quillary::viewer;
using quillary::container::BookSettings;
using windowtest::kLoadTimeout;
using windowtest::runScript;

namespace {

std::vector<windowtest::BookFile> manualPages() {
    return {
        {"/doc/index.html",
         "<html><head><title>Manual</title></head><body style='font-family:sans-serif'>"
         "<h1 id='t'>The manual</h1><p>Light the lantern. A lantern burns oil. Keep the lantern clean.</p>"
         "<p><a id='next' href='long.html'>A long page</a></p>"
         "<p><a id='web' href='https://example.org/path?q=1'>The project's site</a></p>"
         "<p><a id='mail' href='mailto:ada@example.org'>Write to us</a></p>"
         "<p><a id='webNew' href='https://example.org/news' target='_blank'>News, in a new window</a></p>"
         "<p><a id='mailNew' href='mailto:news@example.org' target='_blank'>Write, in a new window</a></p>"
         "<p><a id='bookNew' href='long.html' target='_blank'>A long page, in a new window</a></p>"
         "<p><button id='opener' onclick=\"window.open('https://example.org/opened')\">Open the site</button></p>"
         "<p><a id='local' href='http://127.0.0.1:1/x'>Another server on this computer</a></p>"
         "<p><a id='framed' href='framed.html'>A page with a web frame</a></p>"
         "</body></html>"},
        // A page that shows a web site in a frame, as a page with an embedded video does.
        {"/doc/framed.html", "<html><body><h1 id='t'>Framed page</h1>"
                             "<iframe src='https://example.org/embedded'></iframe></body></html>"},
        {"/doc/long.html", "<html><head><title>Long</title></head><body><h1 id='t'>Long page</h1>"
                           "<div style='height:6000px;background:linear-gradient(#fff,#9ab)'></div></body></html>"},
        // Links of every kind a page may hold, one a line.
        {"/doc/schemes.html",
         "<html><body><h1 id='t'>Schemes</h1>"
         "<p><a id='ssh' href='ssh://attacker@198.51.100.7/'>ssh</a></p>"
         "<p><a id='smb' href='smb://198.51.100.7/share'>smb</a></p>"
         "<p><a id='steam' href='steam://run/440'>steam</a></p>"
         "<p><a id='vscode' href='vscode://file/etc/passwd'>vscode</a></p>"
         "<p><a id='custom' href='x-custom-handler:--arg=1%20two'>custom</a></p>"
         "<p><a id='file' href='file:///etc/passwd'>file</a></p>"
         "<p><button id='script' onclick=\"location='ssh://attacker@198.51.100.7/'\">script</button></p>"
         "<p><a id='web' href='https://example.org/path?q=1'>web</a></p>"
         "<p><a id='mail' href='mailto:ada@example.org'>mail</a></p>"
         "</body></html>"},
        // A page that tries to leave by itself: at load, by a meta refresh and from a timer. Ten times a
        // second: faster, Chromium's own flood guard (200 navigations in 10 s) starts throttling every
        // navigation of the page within the test, the reader's clicks too, and hides what the window does.
        {"/doc/auto.html",
         "<html><head><meta http-equiv='refresh' content='0;url=https://example.org/refresh'></head>"
         "<body><h1 id='t'>Auto</h1><p><a id='web' href='https://example.org/clicked'>web</a></p>"
         "<script>location.href='https://example.org/load';"
         "setInterval(function(){location.href='https://example.org/loop';},100);</script></body></html>"},
    };
}

// A search page written by hand, as an author may put one in the book's folder.
const char kHandWrittenSearch[] = "<html><body><h1>Search</h1>"
                                  "<p><a id='web' href='https://example.org/s'>web</a></p>"
                                  "<p><a id='local' href='http://127.0.0.1:18080/x'>another server</a></p>"
                                  "<p><a id='qrc' href='qrc:/bookview/logo.svg'>qrc</a></p>"
                                  "<p><a id='book' href='/doc/long.html'>the book</a></p></body></html>";

// Receives what the browser hands to the desktop itself (QDesktopServices), where no opener on PATH
// would see it under the offscreen platform.
class DesktopCatcher : public QObject {
    Q_OBJECT
public:
    static inline const QStringList kSchemes{"ssh", "smb", "steam", "vscode", "x-custom-handler", "file", "mailto"};
    DesktopCatcher() {
        for (const QString& scheme : kSchemes)
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    ~DesktopCatcher() override {
        for (const QString& scheme : kSchemes)
            QDesktopServices::unsetUrlHandler(scheme);
    }
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.append(url); }
};

QString heading(MainWindow& window) {
    return runScript(windowtest::browserOf(window)->page(),
                     QStringLiteral("document.getElementById('t') ? "
                                    "document.getElementById('t').textContent : ''"))
        .toString();
}

} // namespace

class TestReading : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    int m_ended = 0;
    QList<QUrl> m_openedOutside;

    QString bookFile(const char* name, const char* title, bool withSearch = false, bool allowPrint = false,
                     const QByteArray& searchPage = {}) {
        BookSettings settings;
        settings.sizePreset = "Custom";
        settings.widthText = "720";
        settings.heightText = "500";
        settings.positionIndex = 1;
        settings.startPage = "/doc/index.html";
        settings.title = title;
        settings.allowPrint = allowPrint;
        settings.quitWithEsc = true;
        const QString file = m_dir.filePath(QString::fromLatin1(name));
        auto pages = manualPages();
        if (withSearch) {
            // The search page as the creator makes it for these pages.
            quillary::SearchIndexBuilder search;
            for (const auto& page : pages)
                search.addPage(QString::fromStdString(page.path), quillary::extractPageText(page.bytes));
            pages.push_back({quillary::kSearchBookPath, searchPage.isEmpty() ? search.page() : searchPage});
        }
        return windowtest::writeBook(file, settings, pages) ? file : QString();
    }

    // Opens the book `file` with the test's own store of reading places and waits for its first page.
    // `realOpener`: web and mail addresses go to the desktop's opener found on PATH, as in a reader's run.
    std::unique_ptr<ViewerWindows> open(const QString& file, const char* page = "/doc/index.html",
                                        bool realOpener = false) {
        auto book = quillary::server::loadBook(file.toStdString());
        if (!book)
            return nullptr;
        auto windows = std::make_unique<ViewerWindows>(std::move(*book),
                                                       RestrictionStore(m_dir.filePath(QStringLiteral("store.ini"))));
        MainWindow& window = windows->main();
        window.setEndApplication([this] { ++m_ended; });
        if (!realOpener)
            window.setOpenExternal([this](const QUrl& url) { m_openedOutside.append(url); });
        window.setReadingPlaces(ReadingPlaces(m_dir.filePath(QStringLiteral("places.ini"))));
        window.show();
        windowtest::WindowControls ui;
        if (!windowtest::findControls(window, ui).isEmpty())
            return nullptr;
        if (!QTest::qWaitFor([&] { return ui.browser->locationUrl() == address(window, page); }, kLoadTimeout) ||
            !QTest::qWaitFor([&] { return !ui.browser->isBusy(); }, kLoadTimeout))
            return nullptr;
        // The toolbar is alive, as three seconds later.
        if (!windowtest::runOutButtonTimer(ui))
            return nullptr;
        return windows;
    }

    static QString address(MainWindow& window, const char* page) {
        return window.serverAddress(QString::fromLatin1(page));
    }

    // A real click at the middle of the element `id` of `page`, as the view `target` shows it.
    static bool clickElement(QWebEnginePage* page, QWidget* target, const QString& id) {
        const QVariantList box =
            runScript(page, QStringLiteral("(function(){const e=document.getElementById('%1'); if(!e) return [];"
                                           "const r=e.getBoundingClientRect();"
                                           "return [Math.round(r.left+5), Math.round(r.top+r.height/2)];})()")
                                .arg(id))
                .toList();
        if (box.size() != 2)
            return false;
        QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(box.at(0).toInt(), box.at(1).toInt()));
        return true;
    }

    static bool goTo(MainWindow& window, const char* page, const char* title) {
        BrowserControl* browser = windowtest::browserOf(window);
        browser->navigate(address(window, page));
        return QTest::qWaitFor([&] { return heading(window) == QLatin1String(title); }, kLoadTimeout) &&
               QTest::qWaitFor([&] { return !browser->isBusy(); }, kLoadTimeout);
    }

private slots:
    void initTestCase();
    void keysDoWhatTheToolbarDoes();
    void sideMouseButtonsGoBackAndForward();
    void zoomKeysWalkTheSteps();
    void printKeyObeysThePrintSwitch();
    void findBarCountsMatches();
    void escapeClosesTheFindBarBeforeTheBook();
    void webLinksOpenOutside_data();
    void webLinksOpenOutside();
    void searchPanelOpensAResultAtItsPage();
    void onlyTheWebAndMailLeaveTheWindow_data();
    void onlyTheWebAndMailLeaveTheWindow();
    void aPageLeavesOnlyOnAClickAtMostOnceASecond();
    void searchPanelOpensOnlyTheBooksPages();
    void placeIsRememberedPerBook();
    void placeInAPageTheBookLostIsDropped();
};

void TestReading::initTestCase() {
    QVERIFY(m_dir.isValid());
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir.path()));
    QApplication::setQuitOnLastWindowClosed(false);
}

void TestReading::keysDoWhatTheToolbarDoes() {
    auto windows = open(bookFile("keys.exe", "Keys"));
    QVERIFY(windows);
    MainWindow& window = windows->main();
    WINDOW_CONTROLS(window);
    QVERIFY(goTo(window, "/doc/long.html", "Long page"));
    QVERIFY(windowtest::runOutButtonTimer(ui));

    QTest::keyClick(ui.page(), Qt::Key_Left, Qt::AltModifier);
    QTRY_COMPARE_WITH_TIMEOUT(heading(window), QStringLiteral("The manual"), kLoadTimeout);
    // Like the back button, the key holds the toolbar for a second.
    QVERIFY(!ui.back->isEnabled());
    QVERIFY(ui.buttonTimer->isActive());
    QTRY_VERIFY_WITH_TIMEOUT(!ui.browser->isBusy(), kLoadTimeout);

    // While the toolbar is held, the keys do nothing either: the reload asked for next is the first
    // thing the browser is asked to do.
    QSignalSpy asked(ui.browser, &BrowserControl::navigationRequested);
    QSignalSpy loaded(ui.browser, &QWebEngineView::loadFinished);
    QTest::keyClick(ui.page(), Qt::Key_Right, Qt::AltModifier);
    ui.browser->reload();
    QVERIFY(loaded.wait(kLoadTimeout));
    QCOMPARE(asked.count(), 1);
    QCOMPARE(asked.at(0).at(0).toString(), address(window, "/doc/index.html"));
    QCOMPARE(heading(window), QStringLiteral("The manual"));

    QVERIFY(windowtest::runOutButtonTimer(ui));
    QTest::keyClick(ui.page(), Qt::Key_Right, Qt::AltModifier);
    QTRY_COMPARE_WITH_TIMEOUT(heading(window), QStringLiteral("Long page"), kLoadTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(!ui.browser->isBusy(), kLoadTimeout);

    QVERIFY(windowtest::runOutButtonTimer(ui));
    QSignalSpy reloaded(ui.browser, &QWebEngineView::loadFinished);
    QTest::keyClick(ui.page(), Qt::Key_F5);
    QVERIFY(!ui.refresh->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!reloaded.isEmpty(), kLoadTimeout);

    // A book made without its search page has no search button, and its key opens nothing.
    QVERIFY(ui.search->isHidden());
    QTest::keyClick(ui.page(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(ui.searchPanel->isHidden());
}

void TestReading::sideMouseButtonsGoBackAndForward() {
    auto windows = open(bookFile("mouse.exe", "Mouse"));
    QVERIFY(windows);
    MainWindow& window = windows->main();
    WINDOW_CONTROLS(window);
    QVERIFY(goTo(window, "/doc/long.html", "Long page"));
    QVERIFY(windowtest::runOutButtonTimer(ui));
    QTest::mouseClick(ui.page(), Qt::BackButton, {}, QPoint(60, 60));
    QTRY_COMPARE_WITH_TIMEOUT(heading(window), QStringLiteral("The manual"), kLoadTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(!ui.browser->isBusy(), kLoadTimeout);
    // One click is one step back, not two (there is nothing behind the first page to go to anyway,
    // but the forward step proves the history is as it was).
    QVERIFY(windowtest::runOutButtonTimer(ui));
    QTest::mouseClick(ui.page(), Qt::ForwardButton, {}, QPoint(60, 60));
    QTRY_COMPARE_WITH_TIMEOUT(heading(window), QStringLiteral("Long page"), kLoadTimeout);
}

void TestReading::zoomKeysWalkTheSteps() {
    auto windows = open(bookFile("zoom.exe", "Zoom"));
    QVERIFY(windows);
    MainWindow& window = windows->main();
    WINDOW_CONTROLS(window);
    QWidget* page = ui.page();
    QTest::keyClick(page, Qt::Key_Equal, Qt::ControlModifier);
    QTRY_COMPARE(ui.browser->zoomFactor(), 1.1);
    QTest::keyClick(page, Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_COMPARE(ui.browser->zoomFactor(), 1.25);
    QTest::keyClick(page, Qt::Key_Minus, Qt::ControlModifier);
    QTest::keyClick(page, Qt::Key_Minus, Qt::ControlModifier);
    QTest::keyClick(page, Qt::Key_Minus, Qt::ControlModifier);
    QTRY_COMPARE(ui.browser->zoomFactor(), 0.9);
    QTest::keyClick(page, Qt::Key_0, Qt::ControlModifier);
    QTRY_COMPARE(ui.browser->zoomFactor(), 1.0);
    // The page itself sees the zoom: its CSS width shrinks as the zoom grows.
    const int wide = runScript(ui.browser->page(), QStringLiteral("window.innerWidth")).toInt();
    QTest::keyClick(page, Qt::Key_Equal, Qt::ControlModifier);
    QTRY_VERIFY(runScript(ui.browser->page(), QStringLiteral("window.innerWidth")).toInt() < wide);
}

void TestReading::printKeyObeysThePrintSwitch() {
    auto windows = open(bookFile("print.exe", "Print"));
    QVERIFY(windows);
    MainWindow& window = windows->main();
    WINDOW_CONTROLS(window);
    QVERIFY(!ui.print->isEnabled());
    // The print dialog would be asked before anything is printed; this book never asks it.
    int asked = 0;
    window.setDialogs(windowtest::answering([&](QPrinter&) { return ++asked, false; }));
    QTest::keyClick(ui.page(), Qt::Key_P, Qt::ControlModifier);
    QCOMPARE(asked, 0);
    // A book that allows printing asks on the same key: the key reaches the print switch.
    auto allowing = open(bookFile("printing.exe", "Printing", false, true));
    QVERIFY(allowing);
    MainWindow& other = allowing->main();
    other.setDialogs(windowtest::answering([&](QPrinter&) { return ++asked, false; }));
    QTest::keyClick(windowtest::browserOf(other)->focusProxy(), Qt::Key_P, Qt::ControlModifier);
    QCOMPARE(asked, 1);
}

void TestReading::findBarCountsMatches() {
    auto windows = open(bookFile("find.exe", "Find"));
    QVERIFY(windows);
    MainWindow& window = windows->main();
    WINDOW_CONTROLS(window);
    FindBar* bar = ui.findBar;
    QVERIFY(bar->isHidden());
    QTest::keyClick(ui.page(), Qt::Key_F, Qt::ControlModifier);
    QVERIFY(bar->isVisible());
    auto* edit = bar->findChild<QLineEdit*>(QStringLiteral("findText"));
    QVERIFY(edit && edit->hasFocus());
    QVERIFY(edit->isClearButtonEnabled()); // given when the bar first shows, not while the window starts
    // Over the page's top right corner, inside the frame.
    QVERIFY(ui.pageFrame->contentsRect().contains(bar->geometry()));

    QTest::keyClicks(edit, QStringLiteral("LANTERN")); // letter case does not matter
    QTRY_COMPARE_WITH_TIMEOUT(bar->countText(), QStringLiteral("1 of 3"), kLoadTimeout);
    QTest::keyClick(edit, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(bar->countText(), QStringLiteral("2 of 3"), kLoadTimeout);
    QTest::keyClick(edit, Qt::Key_F3);
    QTRY_COMPARE_WITH_TIMEOUT(bar->countText(), QStringLiteral("3 of 3"), kLoadTimeout);
    QTest::keyClick(edit, Qt::Key_F3);
    QTRY_COMPARE_WITH_TIMEOUT(bar->countText(), QStringLiteral("1 of 3"), kLoadTimeout); // round again
    QTest::keyClick(edit, Qt::Key_F3, Qt::ShiftModifier);
    QTRY_COMPARE_WITH_TIMEOUT(bar->countText(), QStringLiteral("3 of 3"), kLoadTimeout);
    QTest::keyClick(edit, Qt::Key_Return, Qt::ShiftModifier);
    QTRY_COMPARE_WITH_TIMEOUT(bar->countText(), QStringLiteral("2 of 3"), kLoadTimeout);

    QTest::keyClicks(edit, QStringLiteral("zz"));
    QTRY_COMPARE_WITH_TIMEOUT(bar->countText(), QStringLiteral("No matches"), kLoadTimeout);
    edit->clear();
    QTest::keyClicks(edit, QStringLiteral("oil"));
    QTRY_COMPARE_WITH_TIMEOUT(bar->countText(), QStringLiteral("1 of 1"), kLoadTimeout);

    // F3 on the page with the bar closed opens it and finds the last text again.
    bar->close();
    QTest::keyClick(ui.page(), Qt::Key_F3);
    QVERIFY(bar->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(bar->countText(), QStringLiteral("1 of 1"), kLoadTimeout);
    const QString shot = QDir::current().filePath(QStringLiteral("find_bar.png"));
    QVERIFY(window.grab().save(shot));
    qInfo("The find bar: %s", qPrintable(shot));
}

void TestReading::escapeClosesTheFindBarBeforeTheBook() {
    auto windows = open(bookFile("escape.exe", "Escape"));
    QVERIFY(windows);
    MainWindow& window = windows->main();
    WINDOW_CONTROLS(window);
    const int before = m_ended;
    QTest::keyClick(ui.page(), Qt::Key_F, Qt::ControlModifier);
    auto* edit = ui.findBar->findChild<QLineEdit*>(QStringLiteral("findText"));
    QTest::keyClicks(edit, QStringLiteral("lantern"));
    QTRY_COMPARE_WITH_TIMEOUT(ui.findBar->countText(), QStringLiteral("1 of 3"), kLoadTimeout);
    // The first Escape closes the bar and gives the keyboard back to the page; the book goes on.
    QTest::keyClick(edit, Qt::Key_Escape);
    QVERIFY(ui.findBar->isHidden());
    QCOMPARE(m_ended, before);
    QVERIFY(ui.browser->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == ui.browser);
    // The next one is the book's own: this book ends on Escape.
    QTest::keyClick(ui.page(), Qt::Key_Escape);
    QCOMPARE(m_ended, before + 1);
}

void TestReading::webLinksOpenOutside_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("outside"); // empty: nothing leaves; a link in the same window then
    QTest::addColumn<bool>("newWindow");  // shows the page whose heading `inside` names
    QTest::addColumn<QString>("inside");
    QTest::newRow("a web site") << "web"
                                << "https://example.org/path?q=1" << false << "";
    QTest::newRow("a mail address") << "mail"
                                    << "mailto:ada@example.org" << false << "";
    // Only the book's own server is the book: another one on this computer is a web site.
    QTest::newRow("another server on this computer") << "local"
                                                     << "http://127.0.0.1:1/x" << false << "";
    QTest::newRow("a page of the book stays inside") << "next"
                                                     << "" << false << "Long page";
    // A frame shows what its page's author put there, even right after the reader's click.
    QTest::newRow("a web frame of a page stays inside") << "framed"
                                                        << "" << false << "Framed page";
    QTest::newRow("a web site in a new window") << "webNew"
                                                << "https://example.org/news" << true << "";
    QTest::newRow("a mail address in a new window") << "mailNew"
                                                    << "mailto:news@example.org" << true << "";
    QTest::newRow("a web site opened by a script") << "opener"
                                                   << "https://example.org/opened" << true << "";
    // The book's own rule: a page of the book asked for in a new window opens nothing at all.
    QTest::newRow("a page of the book in a new window") << "bookNew"
                                                        << "" << true << "";
}

void TestReading::webLinksOpenOutside() {
    QFETCH(QString, link);
    QFETCH(QString, outside);
    QFETCH(bool, newWindow);
    QFETCH(QString, inside);
    // A book of each row's own: a row that leaves the start page leaves it as the book's place.
    const QByteArray name = "links-" + link.toLatin1();
    auto windows = open(bookFile((name + ".exe").constData(), name.constData()));
    QVERIFY(windows);
    MainWindow& window = windows->main();
    WINDOW_CONTROLS(window);
    m_openedOutside.clear();
    const QString before = ui.browser->locationUrl();
    // A real click: a mail link leaves the browser only on a reader's gesture.
    const QVariantList box =
        runScript(ui.browser->page(),
                  QStringLiteral("(function(){const e=document.getElementById('%1');"
                                 "e.scrollIntoView({block:'center'}); const r=e.getBoundingClientRect();"
                                 "return [Math.round(r.left+5), Math.round(r.top+r.height/2)];})()")
                      .arg(link))
            .toList();
    QCOMPARE(box.size(), 2);
    QSignalSpy newWindows(ui.browser, &BrowserControl::newWindowRequested);
    const auto windowsBefore = QApplication::topLevelWidgets().size();
    QTest::mouseClick(ui.page(), Qt::LeftButton, {}, QPoint(box.at(0).toInt(), box.at(1).toInt()));
    if (outside.isEmpty() && !newWindow) {
        QTRY_COMPARE_WITH_TIMEOUT(heading(window), inside, kLoadTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(!ui.browser->isBusy(), kLoadTimeout);
        QVERIFY(m_openedOutside.isEmpty());
        return;
    }
    if (newWindow)
        QTRY_COMPARE_WITH_TIMEOUT(newWindows.count(), 1, kLoadTimeout);
    if (outside.isEmpty()) {
        QCOMPARE(newWindows.at(0).at(0).toUrl(), QUrl(address(window, "/doc/long.html")));
        QVERIFY(m_openedOutside.isEmpty());
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(m_openedOutside.size(), 1, kLoadTimeout);
        QCOMPARE(m_openedOutside.at(0).toString(QUrl::FullyEncoded), outside);
    }
    // The window stays on the book's page (asked of the page itself, after the click was decided),
    // and no other window opened.
    QCOMPARE(runScript(ui.browser->page(), QStringLiteral("location.href")).toString(), before);
    QCOMPARE(ui.browser->locationUrl(), before);
    QCOMPARE(QApplication::topLevelWidgets().size(), windowsBefore);
}

void TestReading::searchPanelOpensAResultAtItsPage() {
    auto windows = open(bookFile("search.exe", "Search", true));
    QVERIFY(windows);
    MainWindow& window = windows->main();
    WINDOW_CONTROLS(window);
    QVERIFY(goTo(window, "/doc/long.html", "Long page"));
    QVERIFY(ui.search->isVisible());
    QTest::keyClick(ui.page(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    SearchPanel* panel = ui.searchPanel;
    QVERIFY(panel->isVisible());
    QVERIFY(ui.pageFrame->contentsRect().contains(panel->geometry()));
    QWebEnginePage* search = panel->view()->page();
    QTRY_VERIFY_WITH_TIMEOUT(runScript(search, QStringLiteral("typeof window.quillarySearch")).toString() ==
                                 QLatin1String("function"),
                             kLoadTimeout);
    // The reader types into the panel; the result comes with its snippet, the words marked.
    QTRY_VERIFY_WITH_TIMEOUT(
        runScript(search, QStringLiteral("document.activeElement.id")).toString() == QLatin1String("q"), kLoadTimeout);
    QTest::keyClicks(panel->view()->focusProxy(), QStringLiteral("LANTERNS"));
    QTRY_COMPARE_WITH_TIMEOUT(
        runScript(search, QStringLiteral("document.getElementById('status').textContent")).toString(),
        QStringLiteral("No pages found."), kLoadTimeout);
    QTest::keyClick(panel->view()->focusProxy(), Qt::Key_Backspace);
    QTRY_COMPARE_WITH_TIMEOUT(
        runScript(search, QStringLiteral("Array.from(document.querySelectorAll('#results mark')).map(m=>m.textContent)"
                                         ".join(',')"))
            .toString(),
        QStringLiteral("lantern,lantern,lantern"), kLoadTimeout);
    const QString shot = QDir::current().filePath(QStringLiteral("search_panel.png"));
    QVERIFY(window.grab().save(shot));
    qInfo("The search panel: %s", qPrintable(shot));

    // A real click on the result opens its page in the window, at the first match.
    const QVariantList box = runScript(search, QStringLiteral("(function(){const r=document.querySelector('#results a')"
                                                              ".getBoundingClientRect();return [Math.round(r.left+4),"
                                                              "Math.round(r.top+r.height/2)];})()"))
                                 .toList();
    QCOMPARE(box.size(), 2);
    QTest::mouseClick(panel->view()->focusProxy(), Qt::LeftButton, {}, QPoint(box.at(0).toInt(), box.at(1).toInt()));
    QTRY_COMPARE_WITH_TIMEOUT(heading(window), QStringLiteral("The manual"), kLoadTimeout);
    QVERIFY2(ui.browser->locationUrl().startsWith(address(window, "/doc/index.html") + QStringLiteral("#:~:text=")),
             qPrintable(ui.browser->locationUrl()));
    // The words to mark belong to this visit: the book's place is the page itself, where the reader
    // goes on to scroll.
    QTRY_COMPARE_WITH_TIMEOUT(window.readingPlace().page, QStringLiteral("/doc/index.html"), kLoadTimeout);
    // The panel stays for the next result; the search page never went into the window.
    QVERIFY(panel->isVisible());
    QVERIFY(runScript(search, QStringLiteral("location.pathname")).toString() ==
            QLatin1String("/quillary-search.html"));

    // Escape closes the panel before the book's own Escape rule.
    const int before = m_ended;
    QTest::keyClick(panel->view()->focusProxy(), Qt::Key_Escape);
    QVERIFY(panel->isHidden());
    QCOMPARE(m_ended, before);
    QTest::keyClick(ui.page(), Qt::Key_Escape);
    QCOMPARE(m_ended, before + 1);
}

void TestReading::placeIsRememberedPerBook() {
    const QString file = bookFile("place.exe", "Place");
    {
        auto windows = open(file);
        QVERIFY(windows);
        MainWindow& window = windows->main();
        WINDOW_CONTROLS(window);
        QVERIFY(goTo(window, "/doc/long.html", "Long page"));
        window.readerAction(ReaderAction::ZoomIn);
        window.readerAction(ReaderAction::ZoomIn);
        runScript(ui.browser->page(), QStringLiteral("window.scrollTo(0, 1500)"));
        QTRY_VERIFY_WITH_TIMEOUT(window.readingPlace().scroll.y() > 0, kLoadTimeout);
        // Ended as Escape and Quit end it: the program leaves without closing the window first.
    }
    // The same book under another name in another folder: it is the same book.
    QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("copy")));
    const QString copy = m_dir.filePath(QStringLiteral("copy/renamed.exe"));
    QVERIFY(QFile::copy(file, copy));
    {
        auto windows = open(copy, "/doc/long.html");
        QVERIFY(windows);
        MainWindow& window = windows->main();
        WINDOW_CONTROLS(window);
        QCOMPARE(heading(window), QStringLiteral("Long page"));
        QTRY_COMPARE_WITH_TIMEOUT(ui.browser->zoomFactor(), 1.25, kLoadTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(runScript(ui.browser->page(), QStringLiteral("Math.round(window.scrollY)")).toInt(),
                                  1500, kLoadTimeout);
        // Home is still the start page.
        QTest::mouseClick(ui.home, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(heading(window), QStringLiteral("The manual"), kLoadTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(!ui.browser->isBusy(), kLoadTimeout);
        window.close();
    }
    {
        // The last place is now the start page.
        auto windows = open(copy);
        QVERIFY(windows);
        windows->main().close();
    }
    // Another book with the same pages but its own title has no place yet.
    auto other = open(bookFile("other.exe", "Another book"));
    QVERIFY(other);
    QCOMPARE(windowtest::browserOf(other->main())->zoomFactor(), 1.0);
}

void TestReading::placeInAPageTheBookLostIsDropped() {
    const QString file = bookFile("lost.exe", "Lost");
    auto book = quillary::server::loadBook(file.toStdString());
    QVERIFY(book.ok());
    ReadingPlaces places(m_dir.filePath(QStringLiteral("places.ini")));
    QVERIFY(places.save(ReadingPlaces::bookIdentity(*book), {QStringLiteral("/doc/gone.html"), QPointF(0, 300), 9.0}));
    auto windows = open(file);
    QVERIFY(windows);
    QCOMPARE(windowtest::browserOf(windows->main())->zoomFactor(), 1.0);
}

// One click on each link of a scheme the reader's programs might claim: only web sites and mail
// addresses reach the desktop's opener, with nothing of the window's but descriptors 0-2.
void TestReading::onlyTheWebAndMailLeaveTheWindow_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("opened");
    for (const char* refused : {"ssh", "smb", "steam", "vscode", "custom", "file"})
        QTest::newRow(refused) << refused << "";
    QTest::newRow("ssh from a click handler") << "script"
                                              << "";
    QTest::newRow("a web site") << "web"
                                << "https://example.org/path?q=1";
    QTest::newRow("a mail address") << "mail"
                                    << "mailto:ada@example.org";
}

void TestReading::onlyTheWebAndMailLeaveTheWindow() {
    QFETCH(QString, link);
    QFETCH(QString, opened);
    windowtest::FakeOpener opener;
    DesktopCatcher desktop;
    const QByteArray name = "schemes-" + link.toLatin1();
    auto windows = open(bookFile((name + ".exe").constData(), name.constData()), "/doc/index.html", true);
    QVERIFY(windows);
    MainWindow& window = windows->main();
    WINDOW_CONTROLS(window);
    QVERIFY(goTo(window, "/doc/schemes.html", "Schemes"));
    const QString before = ui.browser->locationUrl();
    QVERIFY(clickElement(ui.browser->page(), ui.page(), link));
    if (opened.isEmpty()) {
        QTest::qWait(1500);
        QVERIFY2(opener.lines().isEmpty(), qPrintable(opener.lines().join(u'\n')));
        QVERIFY2(desktop.opened.isEmpty(), qPrintable(QUrl::toStringList(desktop.opened).join(u' ')));
    } else {
        QVERIFY(opener.waitFor(1));
        QCOMPARE(opener.lines(), QStringList{opened + QStringLiteral("\t0,1,2")});
        QVERIFY(desktop.opened.isEmpty()); // the window's own opener, not the browser's
    }
    QCOMPARE(heading(window), QStringLiteral("Schemes"));
    QCOMPARE(ui.browser->locationUrl(), before);
}

// A page that navigates to the web by itself opens nothing; a click opens one address, and the page's
// own navigations right after it open no more.
void TestReading::aPageLeavesOnlyOnAClickAtMostOnceASecond() {
    auto windows = open(bookFile("auto.exe", "Auto"));
    QVERIFY(windows);
    MainWindow& window = windows->main();
    WINDOW_CONTROLS(window);
    m_openedOutside.clear();
    ui.browser->navigate(address(window, "/doc/auto.html"));
    QTRY_COMPARE_WITH_TIMEOUT(heading(window), QStringLiteral("Auto"), kLoadTimeout);
    QTest::qWait(1500); // some 15 rounds of the timer
    QVERIFY(m_openedOutside.isEmpty());
    QCOMPARE(heading(window), QStringLiteral("Auto"));

    // A click on the link: one address goes out (the link's, or the timer's right after the click).
    QVERIFY(clickElement(ui.browser->page(), ui.page(), QStringLiteral("web")));
    QTRY_COMPARE_WITH_TIMEOUT(m_openedOutside.size(), 1, kLoadTimeout);
    QVERIFY2(m_openedOutside.at(0).host() == QLatin1String("example.org"),
             qPrintable(m_openedOutside.at(0).toString()));
    // Two quick clicks: the second comes within the second and opens nothing.
    QTest::qWait(1100);
    QVERIFY(clickElement(ui.browser->page(), ui.page(), QStringLiteral("web")));
    QTRY_COMPARE_WITH_TIMEOUT(m_openedOutside.size(), 2, kLoadTimeout);
    QVERIFY(clickElement(ui.browser->page(), ui.page(), QStringLiteral("web")));
    QTest::qWait(1500);
    QCOMPARE(m_openedOutside.size(), 2);
    QCOMPARE(heading(window), QStringLiteral("Auto"));
}

// An author's own search page may link anywhere: the panel opens only the book's pages, in the window.
void TestReading::searchPanelOpensOnlyTheBooksPages() {
    auto windows = open(bookFile("own-search.exe", "Own search", true, false, kHandWrittenSearch));
    QVERIFY(windows);
    MainWindow& window = windows->main();
    WINDOW_CONTROLS(window);
    m_openedOutside.clear();
    const QString start = ui.browser->locationUrl();
    QTest::keyClick(ui.page(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    SearchPanel* panel = ui.searchPanel;
    QVERIFY(panel->isVisible());
    QWebEnginePage* search = panel->view()->page();
    QTRY_VERIFY_WITH_TIMEOUT(
        !runScript(search, QStringLiteral("document.getElementById('book') ? 1 : ''")).toString().isEmpty(),
        kLoadTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(panel->view()->focusProxy(), kLoadTimeout);
    for (const char* id : {"web", "local", "qrc"}) {
        QVERIFY(clickElement(search, panel->view()->focusProxy(), QLatin1String(id)));
        QTest::qWait(700);
        QCOMPARE(ui.browser->locationUrl(), start);
        QCOMPARE(runScript(search, QStringLiteral("location.pathname")).toString(),
                 QStringLiteral("/quillary-search.html"));
    }
    QVERIFY(m_openedOutside.isEmpty());
    QVERIFY(clickElement(search, panel->view()->focusProxy(), QStringLiteral("book")));
    QTRY_COMPARE_WITH_TIMEOUT(heading(window), QStringLiteral("Long page"), kLoadTimeout);
}

QTEST_MAIN(TestReading)
#include "test_reading.moc"
