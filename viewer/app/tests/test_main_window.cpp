// The eBook's window over a real book, a real content server and a real browser view (offscreen).
#include "viewer/app/tests/test_window_controls.h"
#include "viewer/tests/test_window_book.h"

#include "server/book_loader.h"
#include "server/qt/stop_signal_pump.h"
#include "viewer/app/main_window.h"
#include "viewer/app/splash_window.h"
#include "viewer/app/window_mode.h"
#include "viewer/chrome/info_box.h"
#include "viewer/chrome/window_geometry.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QPrinter>
#include <QScreen>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <csignal>

using namespace quillary::viewer;
using quillary::container::BookSettings;

namespace {

using windowtest::kLoadTimeout;
using windowtest::runScript;

QString heading(MainWindow& window) {
    return runScript(windowtest::browserOf(window)->page(),
                     QStringLiteral("document.getElementById('t') ? "
                                    "document.getElementById('t').textContent : ''"))
        .toString();
}

// Where the page itself says it is: a round trip through its script, so every request the browser had
// before this one has been decided.
QString pageAddress(MainWindow& window) {
    return runScript(windowtest::browserOf(window)->page(), QStringLiteral("location.href")).toString();
}

// Calls `shown` when `watched` is shown.
class ShowWatch : public QObject {
public:
    ShowWatch(QObject* watched, std::function<void()> shown) : m_shown(std::move(shown)) {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show)
            m_shown();
        return false;
    }

private:
    std::function<void()> m_shown;
};

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<ViewerWindows> m_windows; // the reading window most tests share
    int m_ended = 0;
    QList<QUrl> m_openedOutside;

    QString startAddress(MainWindow& window, const char* page = "/book/index.html") {
        return window.serverAddress(QString::fromLatin1(page));
    }

    std::unique_ptr<ViewerWindows> open(const char* name, BookSettings settings, const QString& store) {
        const QString file = m_dir.filePath(QString::fromLatin1(name));
        if (!windowtest::writeBook(file, settings, windowtest::samplePages()))
            return nullptr;
        auto book = quillary::server::loadBook(file.toStdString());
        if (!book)
            return nullptr;
        auto windows = std::make_unique<ViewerWindows>(std::move(*book), RestrictionStore(store));
        // Each run starts at the start page: no place kept from an earlier run of these tests.
        windows->main().setReadingPlaces(ReadingPlaces(m_dir.filePath(QStringLiteral("places.ini"))));
        windows->main().setOpenExternal([this](const QUrl& url) { m_openedOutside.append(url); });
        // No test ever meets a real dialog: the print dialog is cancelled unless a test answers it.
        windows->main().setDialogs(windowtest::answering({}));
        return windows;
    }

    QString storePath(const char* name) { return m_dir.filePath(QString::fromLatin1(name)); }

    // Follows a link to the book's tone and waits until it plays; returns its temporary file.
    QString playTone(MainWindow& window) {
        auto* media = window.findChild<MediaPanel*>(QStringLiteral("mediaPanel"));
        const QString link = window.serverAddress(QStringLiteral("/book/music/tone.wav"));
        runScript(windowtest::browserOf(window)->page(), QStringLiteral("location.href = '%1'").arg(link));
        if (!media || !QTest::qWaitFor([&] { return media->session().isPlaying(); }, kLoadTimeout))
            return {};
        return media->session().tempFilePath();
    }

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void startUpAppliesTheBookSettings();
    void toolbarShowsItsPictures_data();
    void toolbarShowsItsPictures();
    void startPageShowsTheBookText();
    void buttonUpReenablesTheToolbar();
    void linkToAnotherPageLoads();
    void homeRestartsTheServer();
    void mediaLinkIsHandedToThePlayer_data();
    void mediaLinkIsHandedToThePlayer();
    void pageNamedLikeMediaOpensAsAPage_data();
    void pageNamedLikeMediaOpensAsAPage();
    void mediaPlaysUntilTheNextNavigation();
    void pdfShowsInTheWindow();
    void forwardIntoPdfCancelsOnce();
    void printingAPdfPrintsTheDocument();
    void newWindowLinkOpensNothing();
    void failedNavigationReenablesButtons();
    void downloadsAreRefused();
    void pressesWhileBusyAreSwallowed();
    void rightPressOpensTheInfoBox();
    void pressEffectOfToolbarPictures();
    void screenshot();
    void escapeWithYesEnds();
    void restrictionsFollowActivation();
    void quitCleansUp();
    void namedSplashDelaysTheStartPage();
    void unwritableStoreNeverStopsQuit();
    void stopSignalEndsLikeClosing();
    void endingWhilePlayingDeletesTheMediaFile();
};

void TestMainWindow::initTestCase() {
    QVERIFY(m_dir.isValid());
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir.path()));
    QApplication::setQuitOnLastWindowClosed(false);
    BookSettings settings;
    // A window that fits the offscreen screen (800 × 600) at a place of its own.
    settings.sizePreset = "Custom";
    settings.widthText = "720";
    settings.heightText = "500";
    settings.topText = "30";
    settings.leftText = "40";
    settings.startPage = "/book/index.html";
    settings.title = "";
    settings.author = "Ada Author";
    settings.homePage = "https://ada.example/";
    settings.email = "ada@example.org";
    settings.allowPrint = false;
    settings.quitWithEsc = true;
    settings.logoFile = "/book/logo.jpg";
    m_windows = open("reading.exe", settings, storePath("reading.ini"));
    QVERIFY(m_windows);
    MainWindow& window = m_windows->main();
    WINDOW_CONTROLS(window);
    QVERIFY(!window.startFailed());
    window.setEndApplication([this] { ++m_ended; });
    window.show();
    // A "Default" splash goes home at once: the first trip holds the buttons for three seconds.
    QCOMPARE(ui.buttonTimer->interval(), 3000);
    QVERIFY(ui.buttonTimer->isActive());
    QTRY_COMPARE_WITH_TIMEOUT(ui.browser->locationUrl(), startAddress(window), kLoadTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(!ui.browser->isBusy(), kLoadTimeout);
}

void TestMainWindow::init() {
    if (!m_windows) // the tests from quitCleansUp on open windows of their own
        return;
    // Every test starts with the shared window's toolbar alive, as a second after the last trip.
    MainWindow& window = m_windows->main();
    WINDOW_CONTROLS(window);
    QVERIFY(windowtest::runOutButtonTimer(ui));
    m_openedOutside.clear();
}

void TestMainWindow::cleanup() {
    if (!m_windows)
        return;
    // The shared window goes back to how the next test expects it: no player, no info box, no
    // answers of this test's, idle on the start page with the keyboard in the page.
    MainWindow& window = m_windows->main();
    WINDOW_CONTROLS(window);
    if (ui.media->isVisible())
        ui.media->closePlayer();
    m_windows->infoBox().closeBox();
    window.setDialogs(windowtest::answering({}));
    window.setEnabled(true);
    if (ui.browser->locationUrl() != startAddress(window)) {
        ui.browser->navigate(startAddress(window));
        QTRY_COMPARE_WITH_TIMEOUT(heading(window), QStringLiteral("Hello from the book"), kLoadTimeout);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!ui.browser->isBusy(), kLoadTimeout);
    ui.browser->setFocus();
}

void TestMainWindow::startUpAppliesTheBookSettings() {
    MainWindow& window = m_windows->main();
    WINDOW_CONTROLS(window);
    // An empty title is stored as one space, and the caption shows exactly that.
    // "Default" splash: no splash window, straight to the start page.
    QVERIFY(!m_windows->splash().isVisible());
    QVERIFY(!window.firstNavigationPending());
    QVERIFY(window.isEnabled());
    QCOMPARE(window.windowTitle(), QStringLiteral(" "));
    // The title is the main window's caption alone, never added to other windows' captions.
    QCOMPARE(QGuiApplication::applicationDisplayName(), QGuiApplication::applicationName());
    QVERIFY(!ui.print->isEnabled());
    QCOMPARE(ui.print->toolTip(), QStringLiteral("Printing disabled"));
    QVERIFY(ui.about->isEnabled());
    QVERIFY(ui.quit->isEnabled());

    // Left 40, top 30; 720 wide and 500 high less the 28 pixels kept for a task bar.
    QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry(), QRect(0, 0, 800, 800));
    QCOMPARE(window.pos(), QPoint(40, 30));
    QCOMPARE(window.size(), QSize(720, 472));

    // The info box is a tool window with no minimise or maximise box.
    const Qt::WindowFlags box = m_windows->infoBox().windowFlags();
    QCOMPARE(box & Qt::WindowType_Mask, Qt::Tool);
    QVERIFY(!(box & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));

    // The logo sits 5 pixels from the right edge, and a JPEG logo from the book replaced the default.
    QCOMPARE(ui.logo->geometry(), QRect(window.width() - 64 - 5, 0, 64, 60));
    const QImage logo = ui.logo->pixmap().toImage();
    QVERIFY(qAbs(logo.pixelColor(32, 30).red() - 200) < 16);
    QCOMPARE(ui.progress->size(), QSize(76, 6));

    // Progress reports step the bar on, held at its end.
    ui.progress->setValue(0);
    emit ui.browser->progressChanged(30, 100);
    emit ui.browser->progressChanged(30, 100);
    QCOMPARE(ui.progress->value(), 60);
    emit ui.browser->progressChanged(70, 100);
    QCOMPARE(ui.progress->value(), 100);
}

void TestMainWindow::toolbarShowsItsPictures_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QSize>("size");
    const QSize standard(68, 61);
    QTest::newRow("home") << QStringLiteral("homeButton") << QStringLiteral("home.svg") << standard;
    QTest::newRow("back") << QStringLiteral("backButton") << QStringLiteral("back.svg") << standard;
    QTest::newRow("forward") << QStringLiteral("forwardButton") << QStringLiteral("forward.svg") << standard;
    QTest::newRow("stop") << QStringLiteral("stopButton") << QStringLiteral("stop.svg") << standard;
    QTest::newRow("refresh") << QStringLiteral("refreshButton") << QStringLiteral("refresh.svg") << standard;
    QTest::newRow("print") << QStringLiteral("printButton") << QStringLiteral("print.svg") << standard;
    QTest::newRow("about") << QStringLiteral("aboutButton") << QStringLiteral("about.svg") << standard;
    QTest::newRow("quit") << QStringLiteral("quitButton") << QStringLiteral("quit.svg") << QSize(66, 60);
}

void TestMainWindow::toolbarShowsItsPictures() {
    // The pictures are drawn on a thread of their own while the window starts: each button shows its
    // own, whole, as the icon engine draws it. (This book has no search page: its search button is
    // never shown.)
    QFETCH(QString, button);
    QFETCH(QString, picture);
    QFETCH(QSize, size);
    auto* label = m_windows->main().findChild<ClickablePicture*>(button);
    QVERIFY(label);
    QCOMPARE(label->size(), size);
    const QImage shown = label->pixmap().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QVERIFY(!shown.isNull());
    const QImage drawn = QIcon(QStringLiteral(":/bookview/") + picture)
                             .pixmap(size)
                             .toImage()
                             .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(shown, drawn);
}

void TestMainWindow::startPageShowsTheBookText() {
    MainWindow& window = m_windows->main();
    WINDOW_CONTROLS(window);
    QTRY_COMPARE_WITH_TIMEOUT(heading(window), QStringLiteral("Hello from the book"), kLoadTimeout);
    QCOMPARE(ui.browser->page()->title(), QStringLiteral("Start"));
}

void TestMainWindow::buttonUpReenablesTheToolbar() {
    MainWindow& window = m_windows->main();
    WINDOW_CONTROLS(window);
    // The three seconds of the first trip home (asserted at start-up) run out.
    QVERIFY(windowtest::runOutButtonTimer(ui));
    for (ClickablePicture* button : {ui.home, ui.back, ui.forward, ui.stop, ui.refresh})
        QVERIFY(button->isEnabled());
    QVERIFY(!ui.buttonTimer->isActive());
    QCOMPARE(ui.buttonTimer->interval(), 1000);

    // Every later press holds them one second; stop stays usable throughout.
    QTest::mouseClick(ui.refresh, Qt::LeftButton);
    for (ClickablePicture* button : {ui.home, ui.back, ui.forward, ui.refresh})
        QVERIFY(!button->isEnabled());
    QVERIFY(ui.stop->isEnabled());
    QVERIFY(ui.buttonTimer->isActive());
    QCOMPARE(ui.buttonTimer->interval(), 1000);
    // Enabling a running timer does not restart it: a second press inside the second (here after a
    // failed navigation brought the button back early) changes nothing.
    const int left = ui.buttonTimer->remainingTime();
    QTRY_VERIFY(ui.buttonTimer->remainingTime() < left - 100);
    const int before = ui.buttonTimer->remainingTime();
    ui.refresh->setEnabled(true);
    QSignalSpy reloaded(ui.browser, &QWebEngineView::loadFinished);
    QTest::mouseClick(ui.refresh, Qt::LeftButton);
    QVERIFY(!ui.refresh->isEnabled());
    QVERIFY(ui.buttonTimer->remainingTime() <= before);
    QVERIFY(windowtest::runOutButtonTimer(ui));
    QVERIFY(ui.home->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!reloaded.isEmpty(), kLoadTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(!ui.browser->isBusy(), kLoadTimeout);
}

void TestMainWindow::linkToAnotherPageLoads() {
    MainWindow& window = m_windows->main();
    WINDOW_CONTROLS(window);
    // Any navigation closes the media panel first.
    ui.media->show();
    runScript(ui.browser->page(), QStringLiteral("document.getElementById('next').click()"));
    QTRY_COMPARE_WITH_TIMEOUT(ui.browser->locationUrl(), startAddress(window, "/book/page2.html"), kLoadTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(heading(window), QStringLiteral("Second page"), kLoadTimeout);
    QVERIFY(!ui.media->isVisible());
    ui.browser->navigate(startAddress(window));
    QTRY_COMPARE_WITH_TIMEOUT(heading(window), QStringLiteral("Hello from the book"), kLoadTimeout);
}

void TestMainWindow::homeRestartsTheServer() {
    MainWindow& window = m_windows->main();
    WINDOW_CONTROLS(window);
    ui.browser->navigate(startAddress(window, "/book/page2.html"));
    QTRY_COMPARE_WITH_TIMEOUT(heading(window), QStringLiteral("Second page"), kLoadTimeout);
    QVERIFY(windowtest::runOutButtonTimer(ui));
    const quint16 port = window.server().port();
    window.server().close();
    QTest::mouseClick(ui.home, Qt::LeftButton);
    QVERIFY(window.server().isListening());
    QCOMPARE(window.server().port(), port);
    QVERIFY(!ui.home->isEnabled());
    // Not the first trip home: the interval stays at one second.
    QVERIFY(ui.buttonTimer->isActive());
    QCOMPARE(ui.buttonTimer->interval(), 1000);
    QTRY_COMPARE_WITH_TIMEOUT(heading(window), QStringLiteral("Hello from the book"), kLoadTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(!ui.browser->isBusy(), kLoadTimeout);
}

void TestMainWindow::mediaLinkIsHandedToThePlayer_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<int>("kind");
    QTest::newRow("wav") << "/book/music/a.wav" << 1;
    QTest::newRow("mpeg") << "/book/film/b.mpeg" << 6;
    QTest::newRow("mpe") << "/book/film/b.mpe" << 4;
    QTest::newRow("query after the extension") << "/music/a.wav?x=1" << 1;
    QTest::newRow("capital extension") << "/book/music/A.WMA" << 9;
    QTest::newRow("dotted name") << "/book/film/trait.asfd.wmv" << 8;
    QTest::newRow("wma") << "/book/music/c.wma" << 9;
}

void TestMainWindow::mediaLinkIsHandedToThePlayer() {
    QFETCH(QString, link);
    QFETCH(int, kind);
    MainWindow& window = m_windows->main();
    WINDOW_CONTROLS(window);
    const QString before = ui.browser->locationUrl();
    QSignalSpy played(ui.media, &MediaPanel::playRequested);
    runScript(ui.browser->page(), QStringLiteral("location.href = '%1'").arg(link));
    QTRY_COMPARE_WITH_TIMEOUT(played.count(), 1, kLoadTimeout);
    // The link as the page wrote it, behind the book's address (a query stays a query).
    QCOMPARE(played.at(0).at(0).toString(), window.serverAddress(QString()) + link);
    QCOMPARE(static_cast<int>(played.at(0).at(1).value<MediaKind>()), kind);
    QVERIFY(ui.media->isVisible());
    // The browser never went there: the page still answers from where it was.
    QCOMPARE(pageAddress(window), before);
    ui.media->closePlayer();
    QVERIFY(!ui.media->isVisible());
}

void TestMainWindow::pageNamedLikeMediaOpensAsAPage_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("title");
    QTest::newRow("struct.Range") << "/book/std/struct.Range.html"
                                  << "Struct Range";
    QTest::newRow("keyword.move") << "/book/std/keyword.move.html"
                                  << "Keyword move";
    QTest::newRow("trait.AsFd") << "/book/std/trait.AsFd.html"
                                << "Trait AsFd";
    QTest::newRow("fn.raw_eq") << "/book/std/fn.raw_eq.html"
                               << "Function raw_eq";
}

void TestMainWindow::pageNamedLikeMediaOpensAsAPage() {
    QFETCH(QString, link);
    QFETCH(QString, title);
    MainWindow& window = m_windows->main();
    WINDOW_CONTROLS(window);
    QSignalSpy played(ui.media, &MediaPanel::playRequested);
    runScript(ui.browser->page(), QStringLiteral("location.href = '%1'").arg(link));
    QTRY_COMPARE_WITH_TIMEOUT(heading(window), title, kLoadTimeout);
    QCOMPARE(played.count(), 0);
    QVERIFY(!ui.media->isVisible());
    ui.browser->navigate(startAddress(window));
    QTRY_COMPARE_WITH_TIMEOUT(heading(window), QStringLiteral("Hello from the book"), kLoadTimeout);
}

void TestMainWindow::mediaPlaysUntilTheNextNavigation() {
    MainWindow& window = m_windows->main();
    WINDOW_CONTROLS(window);
    const QString before = ui.browser->locationUrl();
    const QString temp = playTone(window);
    QVERIFY2(!temp.isEmpty(), qPrintable(ui.media->caption() + ui.media->displayText()));
    QVERIFY(ui.media->isVisible());
    QVERIFY(QFile::exists(temp));
    QCOMPARE(ui.media->geometry(), ui.pageFrame->contentsRect());
    QCOMPARE(ui.browser->locationUrl(), before);
    // A link followed while it plays closes the player, and its file goes.
    runScript(ui.browser->page(), QStringLiteral("document.getElementById('next').click()"));
    QTRY_COMPARE_WITH_TIMEOUT(heading(window), QStringLiteral("Second page"), kLoadTimeout);
    QVERIFY(!ui.media->isVisible());
    QVERIFY(!ui.media->deviceOpen());
    QVERIFY(!QFile::exists(temp));
    ui.browser->navigate(startAddress(window));
    QTRY_COMPARE_WITH_TIMEOUT(heading(window), QStringLiteral("Hello from the book"), kLoadTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(!ui.browser->isBusy(), kLoadTimeout);
}

void TestMainWindow::pdfShowsInTheWindow() {
    MainWindow& window = m_windows->main();
    WINDOW_CONTROLS(window);
    QSignalSpy downloads(ui.browser->page()->profile(), &QWebEngineProfile::downloadRequested);
    const QString address = startAddress(window, "/book/paper.pdf");
    ui.browser->navigate(address);
    // The browser's own PDF viewer shows it in the window and names the page after the document.
    QTRY_COMPARE_WITH_TIMEOUT(ui.browser->page()->title(), QStringLiteral("Quillary test paper"), kLoadTimeout);
    QCOMPARE(ui.browser->locationUrl(), address);
    QCOMPARE(runScript(ui.browser->page(), QStringLiteral("document.contentType")).toString(),
             QStringLiteral("application/pdf"));
    QVERIFY(downloads.isEmpty());
    QVERIFY(!ui.media->isVisible());
    // This book forbids printing: the viewer's own print request offers nothing either.
    int asked = 0;
    window.setDialogs(windowtest::answering([&](QPrinter&) { return ++asked, false; }));
    emit ui.browser->printRequested();
    QCOMPARE(asked, 0);
    window.setDialogs(windowtest::answering({}));
    ui.browser->navigate(startAddress(window));
    QTRY_COMPARE_WITH_TIMEOUT(heading(window), QStringLiteral("Hello from the book"), kLoadTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(!ui.browser->isBusy(), kLoadTimeout);
}

void TestMainWindow::forwardIntoPdfCancelsOnce() {
    MainWindow& window = m_windows->main();
    WINDOW_CONTROLS(window);
    const QString pdfAddress = startAddress(window, "/book/page2.html") + QStringLiteral("#.pdf");
    ui.browser->navigate(pdfAddress);
    QTRY_COMPARE_WITH_TIMEOUT(heading(window), QStringLiteral("Second page"), kLoadTimeout);
    QTest::mouseClick(ui.back, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(heading(window), QStringLiteral("Hello from the book"), kLoadTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(!ui.browser->isBusy(), kLoadTimeout);
    QVERIFY(windowtest::runOutButtonTimer(ui));

    QSignalSpy asked(ui.browser, &BrowserControl::navigationRequested);
    QTest::mouseClick(ui.forward, Qt::LeftButton);
    ui.buttonTimer->stop(); // only a navigation error could bring the buttons back now
    QVERIFY(window.forwardPending());
    QTRY_COMPARE_WITH_TIMEOUT(asked.count(), 1, kLoadTimeout);
    QVERIFY(!window.forwardPending());
    QCOMPARE(pageAddress(window), startAddress(window));
    QCOMPARE(ui.browser->locationUrl(), startAddress(window));
    // A cancelled navigation is no failed one.
    QVERIFY(!ui.home->isEnabled());
    QVERIFY(windowtest::runOutButtonTimer(ui));

    // A second press of Forward goes there.
    QTest::mouseClick(ui.forward, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(ui.browser->locationUrl(), pdfAddress, kLoadTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(heading(window), QStringLiteral("Second page"), kLoadTimeout);
    QVERIFY(!window.forwardPending());
    QVERIFY(windowtest::runOutButtonTimer(ui));

    // After a trip elsewhere, Forward into that address is held back once again.
    QTest::mouseClick(ui.back, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(heading(window), QStringLiteral("Hello from the book"), kLoadTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(!ui.browser->isBusy(), kLoadTimeout);
    QVERIFY(windowtest::runOutButtonTimer(ui));
    asked.clear();
    QTest::mouseClick(ui.forward, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(asked.count(), 1, kLoadTimeout);
    QCOMPARE(pageAddress(window), startAddress(window));
    QCOMPARE(ui.browser->locationUrl(), startAddress(window));
    QVERIFY(windowtest::runOutButtonTimer(ui));

    // The flag is spent: the next trip to that address, here a link, goes through.
    runScript(ui.browser->page(), QStringLiteral("location.href = '%1'").arg(pdfAddress));
    QTRY_COMPARE_WITH_TIMEOUT(ui.browser->locationUrl(), pdfAddress, kLoadTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(heading(window), QStringLiteral("Second page"), kLoadTimeout);
    ui.browser->navigate(startAddress(window));
    QTRY_COMPARE_WITH_TIMEOUT(heading(window), QStringLiteral("Hello from the book"), kLoadTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(!ui.browser->isBusy(), kLoadTimeout);
}

void TestMainWindow::printingAPdfPrintsTheDocument() {
    // Three pages, each with its words and a black band at a height of its own.
    QByteArray document;
    {
        QBuffer out(&document);
        out.open(QIODevice::WriteOnly);
        QPdfWriter writer(&out);
        writer.setTitle(QStringLiteral("Three pages"));
        writer.setPageSize(QPageSize(QPageSize::A5));
        writer.setResolution(72);
        QPainter painter(&writer);
        QFont font = painter.font();
        font.setPixelSize(28);
        painter.setFont(font);
        for (int page = 1; page <= 3; ++page) {
            if (page > 1)
                writer.newPage();
            painter.drawText(40, 60, QStringLiteral("Printed page %1").arg(page));
            painter.fillRect(QRect(0, 120 * page, 300, 60), Qt::black);
        }
    }
    BookSettings settings;
    settings.sizePreset = "Custom";
    settings.widthText = "720";
    settings.heightText = "500";
    settings.startPage = "/book/index.html";
    settings.allowPrint = true;
    const QString file = m_dir.filePath(QStringLiteral("printing.exe"));
    auto pages = windowtest::samplePages();
    pages.push_back({"/book/three pages.pdf", document});
    QVERIFY(windowtest::writeBook(file, settings, pages));
    auto book = quillary::server::loadBook(file.toStdString());
    QVERIFY(book);
    ViewerWindows windows(std::move(*book), RestrictionStore(storePath("printing.ini")));
    MainWindow& window = windows.main();
    WINDOW_CONTROLS(window);
    window.show();
    QTRY_VERIFY_WITH_TIMEOUT(!ui.browser->isBusy() && ui.browser->locationUrl() != QLatin1String("about:blank"),
                             kLoadTimeout);
    ui.browser->navigate(startAddress(window, "/book/three pages.pdf")); // the address escapes the space
    QTRY_COMPARE_WITH_TIMEOUT(ui.browser->page()->title(), QStringLiteral("Three pages"), kLoadTimeout);

    QPdfDocument original;
    QBuffer originalBytes(&document);
    originalBytes.open(QIODevice::ReadOnly);
    original.load(&originalBytes);
    QCOMPARE(original.pageCount(), 3);

    // Printed to a PDF file: the document, every page and its words.
    const QString whole = m_dir.filePath(QStringLiteral("printed-whole.pdf"));
    int asked = 0;
    window.setDialogs(windowtest::answering([&](QPrinter& printer) {
        ++asked;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(whole);
        return true;
    }));
    QTest::mouseClick(ui.print, Qt::LeftButton);
    QCOMPARE(asked, 1);
    QPdfDocument printed;
    QCOMPARE(printed.load(whole), QPdfDocument::Error::None);
    QCOMPARE(printed.pageCount(), 3);
    for (int page = 0; page < 3; ++page)
        QCOMPARE(printed.getAllText(page).text().trimmed(), QStringLiteral("Printed page %1").arg(page + 1));

    // Two pages of it, on paper (drawn page by page): the pages asked for, looking like the document's.
    const QString part = m_dir.filePath(QStringLiteral("printed-part.pdf"));
    window.setDialogs(windowtest::answering([&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(part);
        printer.setPageSize(QPageSize(QPageSize::A5));
        printer.setPageMargins(QMarginsF(0, 0, 0, 0));
        printer.setPrintRange(QPrinter::PageRange);
        printer.setFromTo(2, 3);
        return true;
    }));
    QTest::mouseClick(ui.print, Qt::LeftButton);
    QCOMPARE(printed.load(part), QPdfDocument::Error::None);
    QCOMPARE(printed.pageCount(), 2);
    auto band = [](QPdfDocument& pdf, int page) {
        // The height of the black band, as a share of the page height, left of the words.
        const QImage image = pdf.render(page, QSize(105, 148));
        for (int y = 0; y < image.height(); ++y)
            if (const QRgb pixel = image.pixel(image.width() / 16, y); qAlpha(pixel) > 128 && qGray(pixel) < 60)
                return y * 100 / image.height();
        return -1;
    };
    for (int page = 0; page < 2; ++page) {
        QVERIFY(band(original, page + 1) > 0);
        QVERIFY2(qAbs(band(printed, page) - band(original, page + 1)) <= 2,
                 qPrintable(QStringLiteral("%1 %2").arg(band(printed, page)).arg(band(original, page + 1))));
    }
}

void TestMainWindow::newWindowLinkOpensNothing() {
    MainWindow& window = m_windows->main();
    WINDOW_CONTROLS(window);
    QTRY_VERIFY_WITH_TIMEOUT(ui.browser->focusProxy(), kLoadTimeout);
    const auto windowsBefore = QApplication::topLevelWidgets().size();
    QSignalSpy asked(ui.browser, &BrowserControl::newWindowRequested);
    m_openedOutside.clear();
    // A real click: pop-ups from a user's click get as far as asking for a window.
    QTest::mouseClick(ui.browser->focusProxy(), Qt::LeftButton, {}, QPoint(100, 230));
    QTRY_COMPARE_WITH_TIMEOUT(asked.count(), 1, kLoadTimeout);
    QCOMPARE(pageAddress(window), startAddress(window));
    QCOMPARE(ui.browser->locationUrl(), startAddress(window));
    QCOMPARE(QApplication::topLevelWidgets().size(), windowsBefore);
    // The book's own page in a new window is the book's rule: nothing opens, inside or outside.
    QCOMPARE(asked.at(0).at(0).toUrl(), QUrl(startAddress(window, "/book/page2.html")));
    QVERIFY(m_openedOutside.isEmpty());
}

void TestMainWindow::failedNavigationReenablesButtons() {
    MainWindow& window = m_windows->main();
    WINDOW_CONTROLS(window);
    QTest::mouseClick(ui.refresh, Qt::LeftButton);
    ui.buttonTimer->stop();
    QTRY_VERIFY_WITH_TIMEOUT(!ui.browser->isBusy(), kLoadTimeout);
    QVERIFY(!ui.home->isEnabled());
    // A page the book does not hold: the server answers 404 and the browser reports a failed navigation.
    ui.browser->navigate(startAddress(window, "/book/missing.html"));
    QTRY_VERIFY_WITH_TIMEOUT(ui.home->isEnabled(), kLoadTimeout);
    QVERIFY(ui.forward->isEnabled());
    QVERIFY(ui.refresh->isEnabled());
    QVERIFY(!ui.back->isEnabled());
    QVERIFY(windowtest::runOutButtonTimer(ui));
    ui.browser->navigate(startAddress(window));
    QTRY_COMPARE_WITH_TIMEOUT(heading(window), QStringLiteral("Hello from the book"), kLoadTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(!ui.browser->isBusy(), kLoadTimeout);
}

void TestMainWindow::downloadsAreRefused() {
    MainWindow& window = m_windows->main();
    WINDOW_CONTROLS(window);
    QSignalSpy requested(ui.browser->page()->profile(), &QWebEngineProfile::downloadRequested);
    ui.browser->navigate(startAddress(window, "/book/letter.doc"));
    QTRY_COMPARE_WITH_TIMEOUT(requested.count(), 1, kLoadTimeout);
    auto* download = requested.at(0).at(0).value<QWebEngineDownloadRequest*>();
    QVERIFY(download);
    QCOMPARE(download->state(), QWebEngineDownloadRequest::DownloadCancelled);
    // The reader is told, on the panel, instead of nothing happening.
    QTRY_VERIFY_WITH_TIMEOUT(ui.media->isVisible(), kLoadTimeout);
    QVERIFY(ui.media->displayText().contains(QStringLiteral("letter.doc")));
    FIND_CONTROL(ClickablePicture, closeButton, ui.media, "closeButton");
    QVERIFY(closeButton->isVisible());
    QTest::mouseClick(closeButton, Qt::LeftButton);
    QVERIFY(!ui.media->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!ui.browser->isBusy(), kLoadTimeout);
    QCOMPARE(ui.browser->locationUrl(), startAddress(window));
}

void TestMainWindow::pressesWhileBusyAreSwallowed() {
    MainWindow& window = m_windows->main();
    WINDOW_CONTROLS(window);
    // A server that accepts and never answers keeps the page loading.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    QVERIFY(windowtest::runOutButtonTimer(ui));
    ui.browser->navigate(QStringLiteral("http://127.0.0.1:%1/slow.html").arg(silent.serverPort()));
    QTRY_VERIFY_WITH_TIMEOUT(ui.browser->isBusy(), kLoadTimeout);
    ui.browser->setFocus();
    QWidget* page = ui.page();
    QTest::mousePress(page, Qt::LeftButton, {}, QPoint(40, 40));
    QCOMPARE(ui.browser->pageCursor(), Qt::WaitCursor);
    // The target is not examined: a toolbar picture gets no press either ...
    QTest::mousePress(ui.home, Qt::LeftButton);
    QCOMPARE(ui.home->y(), 0);
    QTest::mouseRelease(ui.home, Qt::LeftButton);
    // ... but stop acts on release, which passes.
    QTest::mouseRelease(ui.stop, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!ui.browser->isBusy(), kLoadTimeout);
    QCOMPARE(ui.browser->pageCursor(), Qt::ArrowCursor);
    ui.browser->navigate(startAddress(window));
    QTRY_COMPARE_WITH_TIMEOUT(heading(window), QStringLiteral("Hello from the book"), kLoadTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(!ui.browser->isBusy(), kLoadTimeout);
}

void TestMainWindow::rightPressOpensTheInfoBox() {
    MainWindow& window = m_windows->main();
    WINDOW_CONTROLS(window);
    InfoBox& box = m_windows->infoBox();
    QVERIFY(!box.isVisible());
    ui.browser->setFocus();
    QWidget* page = ui.page();
    QTest::mousePress(page, Qt::RightButton, {}, QPoint(50, 50));
    QVERIFY(box.isVisible());
    FIND_CONTROL(QLabel, author, &box, "authorLine");
    FIND_CONTROL(QLabel, homePage, &box, "homePageLine");
    FIND_CONTROL(QLabel, email, &box, "emailLine");
    QCOMPARE(author->text(), QStringLiteral("Ada Author"));
    QCOMPARE(homePage->text(), QStringLiteral("https://ada.example/"));
    QCOMPARE(email->text(), QStringLiteral("ada@example.org"));
    QTest::mouseRelease(page, Qt::RightButton, {}, QPoint(50, 50));
    box.closeBox();
    QVERIFY(!box.isVisible());
}

void TestMainWindow::pressEffectOfToolbarPictures() {
    MainWindow& window = m_windows->main();
    WINDOW_CONTROLS(window);
    ClickablePicture* about = ui.about;
    ClickablePicture* quit = ui.quit;
    // Outside the browser's focus, so that right presses reach the pictures.
    ui.browser->clearFocus();
    window.setFocus();
    QCOMPARE(about->y(), 0);
    QCOMPARE(quit->y(), 1);
    QTest::mousePress(about, Qt::RightButton);
    QCOMPARE(about->y(), 0);
    QTest::mouseRelease(about, Qt::RightButton);
    QCOMPARE(about->y(), 0);
    QTest::mousePress(quit, Qt::MiddleButton);
    QCOMPARE(quit->y(), 2);
    QTest::mouseRelease(quit, Qt::RightButton);
    QCOMPARE(quit->y(), 1);
    QCOMPARE(m_ended, 0); // a middle press and right release is no click
    QVERIFY(!m_windows->infoBox().isVisible());
    // A left click is one: the about picture opens the info box.
    QTest::mouseClick(about, Qt::LeftButton);
    QCOMPARE(about->y(), 0);
    QVERIFY(m_windows->infoBox().isVisible());
    m_windows->infoBox().closeBox();
    ui.browser->setFocus();
}

void TestMainWindow::screenshot() {
    MainWindow& window = m_windows->main();
    WINDOW_CONTROLS(window);
    QTRY_COMPARE_WITH_TIMEOUT(heading(window), QStringLiteral("Hello from the book"), kLoadTimeout);
    // Painted: the heading's dark letters are in the picture.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const QImage shot = ui.browser->grab().toImage();
            for (int y = 0; y < std::min(120, shot.height()); ++y)
                for (int x = 0; x < std::min(400, shot.width()); ++x)
                    if (qGray(shot.pixel(x, y)) < 80)
                        return true;
            return false;
        }(),
        kLoadTimeout);
    const QString file = QDir::current().filePath(QStringLiteral("main_window.png"));
    QVERIFY(window.grab().save(file));
    qInfo("The window as a reader sees it: %s", qPrintable(file));
    InfoBox& box = m_windows->infoBox();
    box.showInfoBox();
    const QString boxFile = QDir::current().filePath(QStringLiteral("info_box.png"));
    QVERIFY(box.grab().save(boxFile));
    box.closeBox();
    qInfo("The info box: %s", qPrintable(boxFile));
}

void TestMainWindow::escapeWithYesEnds() {
    MainWindow& window = m_windows->main();
    WINDOW_CONTROLS(window);
    const int before = m_ended;
    QTest::keyClick(ui.page(), Qt::Key_A);
    QCOMPARE(m_ended, before);
    QTest::keyClick(ui.page(), Qt::Key_Escape);
    QCOMPARE(m_ended, before + 1);
    // A picture ignores keys, so the press travels on to the window: still one press.
    QTest::keyClick(ui.about, Qt::Key_Escape);
    QCOMPARE(m_ended, before + 2);
}

void TestMainWindow::restrictionsFollowActivation() {
    MainWindow& window = m_windows->main();
    WINDOW_CONTROLS(window);
    const auto& store = window.restrictions();
    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    for (const QString& name : RestrictionStore::names(RestrictionStore::Order::Standard))
        QCOMPARE(store.read(name), 0);
    window.server().close();
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    for (const QString& name : RestrictionStore::names(RestrictionStore::Order::Standard))
        QCOMPARE(store.read(name), 1);
    QVERIFY(window.server().isListening());
}

void TestMainWindow::quitCleansUp() {
    MainWindow& window = m_windows->main();
    WINDOW_CONTROLS(window);
    const QString temp = playTone(window);
    QVERIFY(QFile::exists(temp));
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    const int before = m_ended;
    QTest::mouseClick(ui.quit, Qt::LeftButton);
    QVERIFY(!ui.media->deviceOpen());
    QVERIFY(!QFile::exists(temp));
    QCOMPARE(m_ended, before + 1);
    QVERIFY(!window.server().isListening());
    for (const QString& name : RestrictionStore::names(RestrictionStore::Order::Standard))
        QCOMPARE(window.restrictions().read(name), 0);
    // Destroying the windows writes 0 once more, also when something set them in between.
    const RestrictionStore store = window.restrictions();
    store.write(1);
    m_windows.reset();
    for (const QString& name : RestrictionStore::names(RestrictionStore::Order::Standard))
        QCOMPARE(store.read(name), 0);
}

void TestMainWindow::namedSplashDelaysTheStartPage() {
    BookSettings settings;
    settings.sizePreset = "800x600";
    settings.topText = std::string("0"); // a move: GCC 12 warns wrongly on a one-letter literal
    settings.leftText = "40";
    settings.startPage = "/book/page2.html";
    settings.title = "Second book";
    settings.splashFile = "/book/cover.jpg";
    settings.logoFile = "/book/logo.jpeg"; // only ".jpg" names are shown as the logo
    settings.iconFile = "/book/book.ico";
    settings.allowPrint = true;
    settings.quitWithEsc = false;
    auto windows = open("splash.exe", settings, storePath("splash.ini"));
    QVERIFY(windows);
    MainWindow& window = windows->main();
    WINDOW_CONTROLS(window);
    int ended = 0;
    window.setEndApplication([&] { ++ended; });
    QCOMPARE(window.windowTitle(), QStringLiteral("Second book"));
    QVERIFY(ui.print->isEnabled());

    // The splash covers the window: it is shown once the window is, or the window would hide it.
    bool windowShownFirst = false;
    ShowWatch watch(&windows->splash(), [&] { windowShownFirst = window.isVisible(); });
    window.show();
    QVERIFY(windowShownFirst);
    SplashWindow& splash = windows->splash();
    QVERIFY(splash.isVisible());
    QVERIFY(!window.isEnabled());
    FIND_CONTROL(QTimer, splashTimer, &splash, "splashTimer");
    FIND_CONTROL(QLabel, splashPicture, &splash, "splashPicture");
    QVERIFY(splashTimer->isActive());
    QCOMPARE(splashTimer->interval(), 4000);
    QCOMPARE(splashPicture->pixmap().size(), QSize(406, 284));
    QVERIFY(window.firstNavigationPending());
    const QImage logo = ui.logo->pixmap().toImage();
    QCOMPARE(logo, QIcon(QStringLiteral(":/bookview/logo.svg")).pixmap(QSize(64, 60)).toImage());
    const QImage icon = QApplication::windowIcon().pixmap(32, 32).toImage();
    QVERIFY(qAbs(icon.pixelColor(16, 16).red() - 160) < 8);

    // Four seconds later the window is usable and on its way to the start page.
    splashTimer->start(0);
    QTRY_VERIFY_WITH_TIMEOUT(!splash.isVisible(), kLoadTimeout);
    QVERIFY(window.isEnabled());
    QVERIFY(!splash.isVisible());
    QVERIFY(!splashTimer->isActive());
    QVERIFY(!window.firstNavigationPending());
    QTRY_COMPARE_WITH_TIMEOUT(heading(window), QStringLiteral("Second page"), kLoadTimeout);

    // Escape does nothing in a book that does not allow it.
    QTest::keyClick(ui.page(), Qt::Key_Escape);
    QCOMPARE(ended, 0);

    // Closing the window while a tone plays releases it, deletes its file, writes 0 and stops the server.
    const QString temp = playTone(window);
    QVERIFY(QFile::exists(temp));
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    QVERIFY(window.close());
    QVERIFY(!window.server().isListening());
    QVERIFY(!ui.media->deviceOpen());
    QVERIFY(!QFile::exists(temp));
    for (const QString& name : RestrictionStore::names(RestrictionStore::Order::Standard))
        QCOMPARE(window.restrictions().read(name), 0);
}

void TestMainWindow::unwritableStoreNeverStopsQuit() {
    QFile blocker(m_dir.filePath(QStringLiteral("not-a-folder")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    BookSettings settings;
    settings.startPage = "/book/index.html";
    auto windows = open("locked.exe", settings, blocker.fileName() + QStringLiteral("/restrictions.ini"));
    QVERIFY(windows);
    MainWindow& window = windows->main();
    WINDOW_CONTROLS(window);
    window.show();
    int ended = 0;
    window.setEndApplication([&] { ++ended; });
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    QTest::mouseClick(ui.quit, Qt::LeftButton);
    QCOMPARE(ended, 1);
    QVERIFY(!window.server().isListening());
}

void TestMainWindow::stopSignalEndsLikeClosing() {
    BookSettings settings;
    settings.startPage = "/book/index.html";
    auto windows = open("signal.exe", settings, storePath("signal.ini"));
    QVERIFY(windows);
    MainWindow& window = windows->main();
    WINDOW_CONTROLS(window);
    int ended = 0;
    window.setEndApplication([&] { ++ended; });
    QList<int> stopped;
    quillary::server::StopSignalPump stopSignals([&](int number) {
        stopped.append(number);
        window.stopSignalReceived();
    });
    QVERIFY(stopSignals.start());
    window.show();
    QTRY_COMPARE_WITH_TIMEOUT(heading(window), QStringLiteral("Hello from the book"), kLoadTimeout);
    const QString temp = playTone(window);
    QVERIFY(QFile::exists(temp));
    emit qApp->applicationStateChanged(Qt::ApplicationActive);

    // A real SIGTERM to this process, as a logout sends it.
    QCOMPARE(::raise(SIGTERM), 0);
    QTRY_COMPARE_WITH_TIMEOUT(stopped.size(), 1, kLoadTimeout);
    QCOMPARE(stopped.at(0), SIGTERM);
    QCOMPARE(ended, 1);
    QVERIFY(!window.isVisible());
    QVERIFY(!ui.media->deviceOpen());
    QVERIFY(!QFile::exists(temp));
    QVERIFY(!window.server().isListening());
    for (const QString& name : RestrictionStore::names(RestrictionStore::Order::Standard))
        QCOMPARE(window.restrictions().read(name), 0);
}

void TestMainWindow::endingWhilePlayingDeletesTheMediaFile() {
    // Escape, like every ending, leaves the event loop and destroys the windows; destruction cleans up.
    BookSettings settings;
    settings.startPage = "/book/index.html";
    auto windows = open("escape.exe", settings, storePath("escape.ini"));
    QVERIFY(windows);
    MainWindow& window = windows->main();
    WINDOW_CONTROLS(window);
    int ended = 0;
    window.setEndApplication([&] { ++ended; });
    window.show();
    QTRY_COMPARE_WITH_TIMEOUT(heading(window), QStringLiteral("Hello from the book"), kLoadTimeout);
    const QString temp = playTone(window);
    QVERIFY(QFile::exists(temp));
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    QTest::keyClick(ui.page(), Qt::Key_Escape);
    QCOMPARE(ended, 1);
    const RestrictionStore store = window.restrictions();
    windows.reset();
    QVERIFY(!QFile::exists(temp));
    for (const QString& name : RestrictionStore::names(RestrictionStore::Order::Standard))
        QCOMPARE(store.read(name), 0);
}

QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
