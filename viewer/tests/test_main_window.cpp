// The eBook's window over a real book, a real content server and a real browser view (offscreen).
#include "test_window_book.h"

#include "viewer/info_box.h"
#include "viewer/main_window.h"
#include "server/book_loader.h"
#include "viewer/stop_signals.h"
#include "viewer/splash_window.h"
#include "viewer/window_geometry.h"
#include "viewer/window_mode.h"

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

using namespace bookview;
using quillary::container::BookSettings;

namespace {

using windowtest::kLoadTimeout;
using windowtest::runScript;

QString heading(MainWindow& window) {
    return runScript(window.Web->page(), QStringLiteral("document.getElementById('t') ? "
                                                        "document.getElementById('t').textContent : ''"))
        .toString();
}

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<ViewerWindows> m_windows; // the reading window most tests share
    int m_ended = 0;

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
        return windows;
    }

    QString storePath(const char* name) { return m_dir.filePath(QString::fromLatin1(name)); }

    // Follows a link to the book's tone and waits until it plays; returns its temporary file.
    QString playTone(MainWindow& window) {
        const QString link = window.serverAddress(QStringLiteral("/book/music/tone.wav"));
        runScript(window.Web->page(), QStringLiteral("location.href = '%1'").arg(link));
        if (!QTest::qWaitFor([&] { return window.MediaPanel->isPlaying(); }, kLoadTimeout))
            return {};
        return window.MediaPanel->TempMediaFile();
    }

private slots:
    void initTestCase();
    void startUpAppliesTheBookSettings();
    void startPageShowsTheBookText();
    void buttonUpReenablesTheToolbar();
    void linkToAnotherPageLoads();
    void homeRestartsTheServer();
    void mediaLinkIsHandedToThePlayer_data();
    void mediaLinkIsHandedToThePlayer();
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
    QVERIFY(!window.startFailed());
    window.setEndApplication([this] { ++m_ended; });
    window.show();
    // A "Default" splash goes home at once: the first trip holds the buttons for three seconds.
    QCOMPARE(window.ButtonUP.interval(), 3000);
    QVERIFY(window.ButtonUP.isActive());
    QTRY_COMPARE_WITH_TIMEOUT(window.Web->LocationURL(), startAddress(window), kLoadTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(!window.Web->Busy(), kLoadTimeout);
}

void TestMainWindow::startUpAppliesTheBookSettings() {
    MainWindow& window = m_windows->main();
    // An empty title is stored as one space, and the caption shows exactly that.
    // "Default" splash: no splash window, straight to the start page.
    QVERIFY(!m_windows->splash().isVisible());
    QVERIFY(!window.firstNavigationPending());
    QVERIFY(window.isEnabled());
    QCOMPARE(window.windowTitle(), QStringLiteral(" "));
    // The title is the main window's caption alone, never added to other windows' captions.
    QCOMPARE(QGuiApplication::applicationDisplayName(), QGuiApplication::applicationName());
    QVERIFY(!window.print1->isEnabled());
    QCOMPARE(window.print1->toolTip(), QStringLiteral("Printing disabled"));
    QVERIFY(window.about1->isEnabled());
    QVERIFY(window.quit1->isEnabled());

    // Left 40, top 30; 720 wide and 500 high less the 28 pixels kept for a task bar.
    QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry(), QRect(0, 0, 800, 800));
    QCOMPARE(window.pos(), QPoint(40, 30));
    QCOMPARE(window.size(), QSize(720, 472));

    // The info box is a tool window with no minimise or maximise box.
    const Qt::WindowFlags box = m_windows->infoBox().windowFlags();
    QCOMPARE(box & Qt::WindowType_Mask, Qt::Tool);
    QVERIFY(!(box & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));

    // The logo sits 5 pixels from the right edge, and a JPEG logo from the book replaced the default.
    QCOMPARE(window.TheLogo->geometry(), QRect(window.width() - 64 - 5, 0, 64, 60));
    const QImage logo = window.TheLogo->pixmap().toImage();
    QVERIFY(qAbs(logo.pixelColor(32, 30).red() - 200) < 16);
    QCOMPARE(window.BrowseProgress->size(), QSize(76, 6));

    // Progress reports step the bar on, held at its end.
    window.BrowseProgress->setValue(0);
    window.WebProgressChange(30, 100);
    window.WebProgressChange(30, 100);
    QCOMPARE(window.BrowseProgress->value(), 60);
    window.WebProgressChange(70, 100);
    QCOMPARE(window.BrowseProgress->value(), 100);
}

void TestMainWindow::startPageShowsTheBookText() {
    MainWindow& window = m_windows->main();
    QTRY_COMPARE_WITH_TIMEOUT(heading(window), QStringLiteral("Hello from the book"), kLoadTimeout);
    QCOMPARE(window.Web->page()->title(), QStringLiteral("Start"));
}

void TestMainWindow::buttonUpReenablesTheToolbar() {
    MainWindow& window = m_windows->main();
    // The three seconds of the first trip home (asserted at start-up) run out.
    window.ButtonUPTimer();
    for (PictureButton* button : {window.home1, window.back1, window.forward1, window.stop1, window.refresh1})
        QVERIFY(button->isEnabled());
    QVERIFY(!window.ButtonUP.isActive());
    QCOMPARE(window.ButtonUP.interval(), 1000);

    // Every later press holds them one second; stop stays usable throughout.
    window.refresh1Click();
    for (PictureButton* button : {window.home1, window.back1, window.forward1, window.refresh1})
        QVERIFY(!button->isEnabled());
    QVERIFY(window.stop1->isEnabled());
    QVERIFY(window.ButtonUP.isActive());
    QCOMPARE(window.ButtonUP.interval(), 1000);
    // Enabling a running timer does not restart it: a second press inside the second changes nothing.
    const int left = window.ButtonUP.remainingTime();
    QTest::qWait(300);
    QSignalSpy reloaded(window.Web, &QWebEngineView::loadFinished);
    window.refresh1Click();
    QVERIFY(window.ButtonUP.remainingTime() < left);
    window.ButtonUPTimer();
    QVERIFY(window.home1->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!reloaded.isEmpty(), kLoadTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(!window.Web->Busy(), kLoadTimeout);
}

void TestMainWindow::linkToAnotherPageLoads() {
    MainWindow& window = m_windows->main();
    // Any navigation closes the media panel first.
    window.MediaPanel->show();
    runScript(window.Web->page(), QStringLiteral("document.getElementById('next').click()"));
    QTRY_COMPARE_WITH_TIMEOUT(window.Web->LocationURL(), startAddress(window, "/book/page2.html"), kLoadTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(heading(window), QStringLiteral("Second page"), kLoadTimeout);
    QVERIFY(!window.MediaPanel->isVisible());
    window.Web->Navigate(startAddress(window));
    QTRY_COMPARE_WITH_TIMEOUT(heading(window), QStringLiteral("Hello from the book"), kLoadTimeout);
}

void TestMainWindow::homeRestartsTheServer() {
    MainWindow& window = m_windows->main();
    window.Web->Navigate(startAddress(window, "/book/page2.html"));
    QTRY_COMPARE_WITH_TIMEOUT(heading(window), QStringLiteral("Second page"), kLoadTimeout);
    window.ButtonUPTimer();
    const quint16 port = window.server().port();
    window.server().close();
    window.home1Click();
    QVERIFY(window.server().isListening());
    QCOMPARE(window.server().port(), port);
    QVERIFY(!window.home1->isEnabled());
    // Not the first trip home: the interval stays at one second.
    QVERIFY(window.ButtonUP.isActive());
    QCOMPARE(window.ButtonUP.interval(), 1000);
    QTRY_COMPARE_WITH_TIMEOUT(heading(window), QStringLiteral("Hello from the book"), kLoadTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(!window.Web->Busy(), kLoadTimeout);
}

void TestMainWindow::mediaLinkIsHandedToThePlayer_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<int>("kind");
    QTest::newRow("wav") << "/book/music/a.wav" << 1;
    QTest::newRow("mpeg plays as mpe") << "/book/film/b.mpeg" << 4;
    QTest::newRow("query after the extension") << "/music/a.wav?x=1" << 1;
    QTest::newRow("extension inside a longer name") << "/book/track.wavfile" << 1;
    QTest::newRow("wma") << "/book/music/c.wma" << 9;
}

void TestMainWindow::mediaLinkIsHandedToThePlayer() {
    QFETCH(QString, link);
    QFETCH(int, kind);
    MainWindow& window = m_windows->main();
    const QString before = window.Web->LocationURL();
    QSignalSpy played(window.MediaPanel, &MediaPanel::playRequested);
    runScript(window.Web->page(), QStringLiteral("location.href = '%1'").arg(link));
    QTRY_COMPARE_WITH_TIMEOUT(played.count(), 1, kLoadTimeout);
    QCOMPARE(played.at(0).at(0).toString(), window.serverAddress(link));
    QCOMPARE(played.at(0).at(1).toInt(), kind);
    QVERIFY(window.MediaPanel->isVisible());
    // The browser never went there.
    QTest::qWait(200);
    QCOMPARE(window.Web->LocationURL(), before);
    window.MediaPanel->ClickToHideimgClick();
    QVERIFY(!window.MediaPanel->isVisible());
}

void TestMainWindow::mediaPlaysUntilTheNextNavigation() {
    MainWindow& window = m_windows->main();
    const QString before = window.Web->LocationURL();
    const QString temp = playTone(window);
    QVERIFY2(!temp.isEmpty(), qPrintable(window.MediaPanel->caption() + window.MediaPanel->displayText()));
    QVERIFY(window.MediaPanel->isVisible());
    QVERIFY(QFile::exists(temp));
    QCOMPARE(window.MediaPanel->geometry(), window.Panel5->contentsRect());
    QCOMPARE(window.Web->LocationURL(), before);
    // A link followed while it plays closes the player, and its file goes.
    runScript(window.Web->page(), QStringLiteral("document.getElementById('next').click()"));
    QTRY_COMPARE_WITH_TIMEOUT(heading(window), QStringLiteral("Second page"), kLoadTimeout);
    QVERIFY(!window.MediaPanel->isVisible());
    QVERIFY(!window.MediaPanel->deviceOpen());
    QVERIFY(!QFile::exists(temp));
    window.Web->Navigate(startAddress(window));
    QTRY_COMPARE_WITH_TIMEOUT(heading(window), QStringLiteral("Hello from the book"), kLoadTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(!window.Web->Busy(), kLoadTimeout);
}

void TestMainWindow::pdfShowsInTheWindow() {
    MainWindow& window = m_windows->main();
    QSignalSpy downloads(window.Web->page()->profile(), &QWebEngineProfile::downloadRequested);
    const QString address = startAddress(window, "/book/paper.pdf");
    window.Web->Navigate(address);
    // The browser's own PDF viewer shows it in the window and names the page after the document.
    QTRY_COMPARE_WITH_TIMEOUT(window.Web->page()->title(), QStringLiteral("Quillary test paper"), kLoadTimeout);
    QCOMPARE(window.Web->LocationURL(), address);
    QCOMPARE(runScript(window.Web->page(), QStringLiteral("document.contentType")).toString(),
             QStringLiteral("application/pdf"));
    QVERIFY(downloads.isEmpty());
    QVERIFY(!window.MediaPanel->isVisible());
    // This book forbids printing: the viewer's own print request offers nothing either.
    int asked = 0;
    window.Web->setPrintDialogAnswer([&](QPrinter&) { return ++asked, false; });
    emit window.Web->printRequested();
    QCOMPARE(asked, 0);
    window.Web->setPrintDialogAnswer({});
    window.Web->Navigate(startAddress(window));
    QTRY_COMPARE_WITH_TIMEOUT(heading(window), QStringLiteral("Hello from the book"), kLoadTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(!window.Web->Busy(), kLoadTimeout);
}

void TestMainWindow::forwardIntoPdfCancelsOnce() {
    MainWindow& window = m_windows->main();
    const QString pdfAddress = startAddress(window, "/book/page2.html") + QStringLiteral("#.pdf");
    window.Web->Navigate(pdfAddress);
    QTRY_COMPARE_WITH_TIMEOUT(heading(window), QStringLiteral("Second page"), kLoadTimeout);
    window.back1Click();
    QTRY_COMPARE_WITH_TIMEOUT(heading(window), QStringLiteral("Hello from the book"), kLoadTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(!window.Web->Busy(), kLoadTimeout);

    QSignalSpy asked(window.Web, &BrowserControl::BeforeNavigate2);
    window.forward1Click();
    window.ButtonUP.stop(); // only a navigation error could bring the buttons back now
    QVERIFY(window.forwardPending());
    QTRY_COMPARE_WITH_TIMEOUT(asked.count(), 1, kLoadTimeout);
    QVERIFY(!window.forwardPending());
    QTest::qWait(300);
    QCOMPARE(window.Web->LocationURL(), startAddress(window));
    // A cancelled navigation is no failed one.
    QVERIFY(!window.home1->isEnabled());
    window.ButtonUPTimer();

    // A second press of Forward goes there.
    window.forward1Click();
    QTRY_COMPARE_WITH_TIMEOUT(window.Web->LocationURL(), pdfAddress, kLoadTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(heading(window), QStringLiteral("Second page"), kLoadTimeout);
    QVERIFY(!window.forwardPending());

    // After a trip elsewhere, Forward into that address is held back once again.
    window.back1Click();
    QTRY_COMPARE_WITH_TIMEOUT(heading(window), QStringLiteral("Hello from the book"), kLoadTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(!window.Web->Busy(), kLoadTimeout);
    asked.clear();
    window.forward1Click();
    QTRY_COMPARE_WITH_TIMEOUT(asked.count(), 1, kLoadTimeout);
    QTest::qWait(300);
    QCOMPARE(window.Web->LocationURL(), startAddress(window));
    window.ButtonUPTimer();

    // The flag is spent: the next trip to that address, here a link, goes through.
    runScript(window.Web->page(), QStringLiteral("location.href = '%1'").arg(pdfAddress));
    QTRY_COMPARE_WITH_TIMEOUT(window.Web->LocationURL(), pdfAddress, kLoadTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(heading(window), QStringLiteral("Second page"), kLoadTimeout);
    window.Web->Navigate(startAddress(window));
    QTRY_COMPARE_WITH_TIMEOUT(heading(window), QStringLiteral("Hello from the book"), kLoadTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(!window.Web->Busy(), kLoadTimeout);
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
    window.show();
    QTRY_VERIFY_WITH_TIMEOUT(!window.Web->Busy() && window.Web->LocationURL() != QLatin1String("about:blank"),
                             kLoadTimeout);
    window.Web->Navigate(startAddress(window, "/book/three%20pages.pdf"));
    QTRY_COMPARE_WITH_TIMEOUT(window.Web->page()->title(), QStringLiteral("Three pages"), kLoadTimeout);

    QPdfDocument original;
    QBuffer originalBytes(&document);
    originalBytes.open(QIODevice::ReadOnly);
    original.load(&originalBytes);
    QCOMPARE(original.pageCount(), 3);

    // Printed to a PDF file: the document, every page and its words.
    const QString whole = m_dir.filePath(QStringLiteral("printed-whole.pdf"));
    int asked = 0;
    window.Web->setPrintDialogAnswer([&](QPrinter& printer) {
        ++asked;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(whole);
        return true;
    });
    window.print1Click();
    QCOMPARE(asked, 1);
    QPdfDocument printed;
    QCOMPARE(printed.load(whole), QPdfDocument::Error::None);
    QCOMPARE(printed.pageCount(), 3);
    for (int page = 0; page < 3; ++page)
        QCOMPARE(printed.getAllText(page).text().trimmed(), QStringLiteral("Printed page %1").arg(page + 1));

    // Two pages of it, on paper (drawn page by page): the pages asked for, looking like the document's.
    const QString part = m_dir.filePath(QStringLiteral("printed-part.pdf"));
    window.Web->setPrintDialogAnswer([&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(part);
        printer.setPageSize(QPageSize(QPageSize::A5));
        printer.setPageMargins(QMarginsF(0, 0, 0, 0));
        printer.setPrintRange(QPrinter::PageRange);
        printer.setFromTo(2, 3);
        return true;
    });
    window.print1Click();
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
    QTRY_VERIFY_WITH_TIMEOUT(window.Web->focusProxy(), kLoadTimeout);
    const auto windowsBefore = QApplication::topLevelWidgets().size();
    QSignalSpy asked(window.Web, &BrowserControl::NewWindow2);
    // A real click: pop-ups from a user's click get as far as asking for a window.
    QTest::mouseClick(window.Web->focusProxy(), Qt::LeftButton, {}, QPoint(100, 230));
    QTRY_COMPARE_WITH_TIMEOUT(asked.count(), 1, kLoadTimeout);
    QTest::qWait(300);
    QCOMPARE(window.Web->LocationURL(), startAddress(window));
    QCOMPARE(QApplication::topLevelWidgets().size(), windowsBefore);
}

void TestMainWindow::failedNavigationReenablesButtons() {
    MainWindow& window = m_windows->main();
    window.refresh1Click();
    window.ButtonUP.stop();
    QTRY_VERIFY_WITH_TIMEOUT(!window.Web->Busy(), kLoadTimeout);
    QVERIFY(!window.home1->isEnabled());
    // A page the book does not hold: the server answers 404 and the browser reports a failed navigation.
    window.Web->Navigate(startAddress(window, "/book/missing.html"));
    QTRY_VERIFY_WITH_TIMEOUT(window.home1->isEnabled(), kLoadTimeout);
    QVERIFY(window.forward1->isEnabled());
    QVERIFY(window.refresh1->isEnabled());
    QVERIFY(!window.back1->isEnabled());
    window.ButtonUPTimer();
    window.Web->Navigate(startAddress(window));
    QTRY_COMPARE_WITH_TIMEOUT(heading(window), QStringLiteral("Hello from the book"), kLoadTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(!window.Web->Busy(), kLoadTimeout);
}

void TestMainWindow::downloadsAreRefused() {
    MainWindow& window = m_windows->main();
    QSignalSpy requested(window.Web->page()->profile(), &QWebEngineProfile::downloadRequested);
    window.Web->Navigate(startAddress(window, "/book/letter.doc"));
    QTRY_COMPARE_WITH_TIMEOUT(requested.count(), 1, kLoadTimeout);
    auto* download = requested.at(0).at(0).value<QWebEngineDownloadRequest*>();
    QVERIFY(download);
    QCOMPARE(download->state(), QWebEngineDownloadRequest::DownloadCancelled);
    // The reader is told, on the panel, instead of nothing happening.
    QTRY_VERIFY_WITH_TIMEOUT(window.MediaPanel->isVisible(), kLoadTimeout);
    QVERIFY(window.MediaPanel->displayText().contains(QStringLiteral("letter.doc")));
    QVERIFY(window.MediaPanel->findChild<QWidget*>(QStringLiteral("ClickToHideimg"))->isVisible());
    window.MediaPanel->ClickToHideimgClick();
    QTRY_VERIFY_WITH_TIMEOUT(!window.Web->Busy(), kLoadTimeout);
    QCOMPARE(window.Web->LocationURL(), startAddress(window));
}

void TestMainWindow::pressesWhileBusyAreSwallowed() {
    MainWindow& window = m_windows->main();
    // A server that accepts and never answers keeps the page loading.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    window.ButtonUPTimer();
    window.Web->Navigate(QStringLiteral("http://127.0.0.1:%1/slow.html").arg(silent.serverPort()));
    QTRY_VERIFY_WITH_TIMEOUT(window.Web->Busy(), kLoadTimeout);
    window.Web->setFocus();
    QWidget* page = window.Web->focusProxy() ? window.Web->focusProxy() : window.Web;
    QTest::mousePress(page, Qt::LeftButton, {}, QPoint(40, 40));
    QCOMPARE(window.Web->pageCursor(), Qt::WaitCursor);
    // The target is not examined: a toolbar picture gets no press either ...
    QTest::mousePress(window.home1, Qt::LeftButton);
    QCOMPARE(window.home1->y(), 0);
    QTest::mouseRelease(window.home1, Qt::LeftButton);
    // ... but stop acts on release, which passes.
    QTest::mouseRelease(window.stop1, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!window.Web->Busy(), kLoadTimeout);
    QCOMPARE(window.Web->pageCursor(), Qt::ArrowCursor);
    window.Web->Navigate(startAddress(window));
    QTRY_COMPARE_WITH_TIMEOUT(heading(window), QStringLiteral("Hello from the book"), kLoadTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(!window.Web->Busy(), kLoadTimeout);
}

void TestMainWindow::rightPressOpensTheInfoBox() {
    MainWindow& window = m_windows->main();
    InfoBox& box = m_windows->infoBox();
    QVERIFY(!box.isVisible());
    window.Web->setFocus();
    QWidget* page = window.Web->focusProxy() ? window.Web->focusProxy() : window.Web;
    QTest::mousePress(page, Qt::RightButton, {}, QPoint(50, 50));
    QVERIFY(box.isVisible());
    QCOMPARE(box.AboutBoxMemo1->text(), QStringLiteral("Ada Author"));
    QCOMPARE(box.AboutBoxMemo2->text(), QStringLiteral("https://ada.example/"));
    QCOMPARE(box.AboutBoxMemo3->text(), QStringLiteral("ada@example.org"));
    QTest::mouseRelease(page, Qt::RightButton, {}, QPoint(50, 50));
    box.closeBox();
    QVERIFY(!box.isVisible());
}

void TestMainWindow::pressEffectOfToolbarPictures() {
    MainWindow& window = m_windows->main();
    PictureButton* about = window.about1;
    PictureButton* quit = window.quit1;
    // Outside the browser's focus, so that right presses reach the pictures.
    window.Web->clearFocus();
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
    window.Web->setFocus();
}

void TestMainWindow::screenshot() {
    MainWindow& window = m_windows->main();
    QTRY_COMPARE_WITH_TIMEOUT(heading(window), QStringLiteral("Hello from the book"), kLoadTimeout);
    QTest::qWait(500); // let the page paint once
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
    const int before = m_ended;
    QTest::keyClick(window.Web->focusProxy() ? window.Web->focusProxy() : window.Web, Qt::Key_A);
    QCOMPARE(m_ended, before);
    QTest::keyClick(window.Web->focusProxy() ? window.Web->focusProxy() : window.Web, Qt::Key_Escape);
    QCOMPARE(m_ended, before + 1);
    // A picture ignores keys, so the press travels on to the window: still one press.
    QTest::keyClick(window.about1, Qt::Key_Escape);
    QCOMPARE(m_ended, before + 2);
}

void TestMainWindow::restrictionsFollowActivation() {
    MainWindow& window = m_windows->main();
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
    const QString temp = playTone(window);
    QVERIFY(QFile::exists(temp));
    window.AppActivate();
    const int before = m_ended;
    window.quit1Click();
    QVERIFY(!window.MediaPanel->deviceOpen());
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
    int ended = 0;
    window.setEndApplication([&] { ++ended; });
    QCOMPARE(window.windowTitle(), QStringLiteral("Second book"));
    QVERIFY(window.print1->isEnabled());

    window.show();
    SplashWindow& splash = windows->splash();
    QVERIFY(splash.isVisible());
    QVERIFY(!window.isEnabled());
    QVERIFY(splash.Timer1.isActive());
    QCOMPARE(splash.Timer1.interval(), 4000);
    QCOMPARE(splash.Image1->pixmap().size(), QSize(406, 284));
    QVERIFY(window.firstNavigationPending());
    const QImage logo = window.TheLogo->pixmap().toImage();
    QCOMPARE(logo, QIcon(QStringLiteral(":/bookview/logo.svg")).pixmap(QSize(64, 60)).toImage());
    const QImage icon = QApplication::windowIcon().pixmap(32, 32).toImage();
    QVERIFY(qAbs(icon.pixelColor(16, 16).red() - 160) < 8);

    // Four seconds later the window is usable and on its way to the start page.
    splash.Timer1Timer();
    QVERIFY(window.isEnabled());
    QVERIFY(!splash.isVisible());
    QVERIFY(!splash.Timer1.isActive());
    QVERIFY(!window.firstNavigationPending());
    QTRY_COMPARE_WITH_TIMEOUT(heading(window), QStringLiteral("Second page"), kLoadTimeout);

    // Escape does nothing in a book that does not allow it.
    QTest::keyClick(window.Web->focusProxy() ? window.Web->focusProxy() : window.Web, Qt::Key_Escape);
    QCOMPARE(ended, 0);

    // Closing the window while a tone plays releases it, deletes its file, writes 0 and stops the server.
    const QString temp = playTone(window);
    QVERIFY(QFile::exists(temp));
    window.AppActivate();
    QVERIFY(window.close());
    QVERIFY(!window.server().isListening());
    QVERIFY(!window.MediaPanel->deviceOpen());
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
    int ended = 0;
    window.setEndApplication([&] { ++ended; });
    window.AppActivate();
    window.quit1Click();
    QCOMPARE(ended, 1);
    QVERIFY(!window.server().isListening());
}

void TestMainWindow::stopSignalEndsLikeClosing() {
    BookSettings settings;
    settings.startPage = "/book/index.html";
    auto windows = open("signal.exe", settings, storePath("signal.ini"));
    QVERIFY(windows);
    MainWindow& window = windows->main();
    int ended = 0;
    window.setEndApplication([&] { ++ended; });
    StopSignals stopSignals;
    QVERIFY(stopSignals.isWatching());
    connect(&stopSignals, &StopSignals::stopRequested, &window, &MainWindow::StopSignalReceived);
    window.show();
    QTRY_COMPARE_WITH_TIMEOUT(heading(window), QStringLiteral("Hello from the book"), kLoadTimeout);
    const QString temp = playTone(window);
    QVERIFY(QFile::exists(temp));
    window.AppActivate();

    // A real SIGTERM to this process, as a logout sends it.
    QSignalSpy stopped(&stopSignals, &StopSignals::stopRequested);
    QCOMPARE(::raise(SIGTERM), 0);
    QTRY_COMPARE_WITH_TIMEOUT(stopped.count(), 1, kLoadTimeout);
    QCOMPARE(stopped.at(0).at(0).toInt(), SIGTERM);
    QCOMPARE(ended, 1);
    QVERIFY(!window.isVisible());
    QVERIFY(!window.MediaPanel->deviceOpen());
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
    int ended = 0;
    window.setEndApplication([&] { ++ended; });
    window.show();
    QTRY_COMPARE_WITH_TIMEOUT(heading(window), QStringLiteral("Hello from the book"), kLoadTimeout);
    const QString temp = playTone(window);
    QVERIFY(QFile::exists(temp));
    window.AppActivate();
    window.FormKeyDown(Qt::Key_Escape);
    QCOMPARE(ended, 1);
    const RestrictionStore store = window.restrictions();
    windows.reset();
    QVERIFY(!QFile::exists(temp));
    for (const QString& name : RestrictionStore::names(RestrictionStore::Order::Standard))
        QCOMPARE(store.read(name), 0);
}

QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
