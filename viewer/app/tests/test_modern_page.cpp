// The sample book's page of today's web content in the eBook's window: a real book made of the sample
// book's own files, the real content server and a real browser view (offscreen).
#include "viewer/app/tests/test_window_controls.h"
#include "viewer/tests/test_window_book.h"

#include "server/book_loader.h"
#include "viewer/app/main_window.h"
#include "viewer/app/window_mode.h"

#include <QApplication>
#include <QDirIterator>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>

using namespace quillary::viewer;

namespace {

using windowtest::kLoadTimeout;
using windowtest::runScript;

// Every file of the sample book, under the book path "/book/" + its lower-cased relative path.
std::vector<testbook::BookFile> sampleBookFiles() {
    std::vector<testbook::BookFile> files;
    const QDir root(QStringLiteral(QUILLARY_SAMPLE_BOOK));
    QDirIterator it(root.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        files.push_back({("/book/" + root.relativeFilePath(f.fileName()).toLower()).toStdString(), f.readAll()});
    }
    return files;
}

} // namespace

class TestModernPage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void svgPictureHasItsNaturalSize();
    void moduleScriptsRan();
    void videoSeeks();

private:
    QWebEnginePage* page() { return windowtest::browserOf(m_windows->main())->page(); }
    QVariant script(const char* text) { return runScript(page(), QString::fromUtf8(text)); }

    QTemporaryDir m_dir;
    std::unique_ptr<ViewerWindows> m_windows;
};

void TestModernPage::initTestCase() {
    QVERIFY(m_dir.isValid());
    QApplication::setQuitOnLastWindowClosed(false);
    const auto files = sampleBookFiles();
    QVERIFY(files.size() > 5);
    quillary::container::BookSettings settings;
    settings.sizePreset = "1024x768";
    settings.startPage = "/book/modern.html";
    settings.title = "Modern";
    const QString file = m_dir.filePath(QStringLiteral("modern.exe"));
    QVERIFY(windowtest::writeBook(file, settings, files));
    auto book = quillary::server::loadBook(file.toStdString());
    QVERIFY(book.ok());
    m_windows = std::make_unique<ViewerWindows>(std::move(*book), RestrictionStore(m_dir.filePath("store.ini")));
    MainWindow& window = m_windows->main();
    QVERIFY(!window.startFailed());
    window.setEndApplication([] {});
    window.setReadingPlaces(ReadingPlaces(m_dir.filePath(QStringLiteral("places.ini"))));
    window.show();
    const QString start = window.serverAddress(QStringLiteral("/book/modern.html"));
    QTRY_COMPARE_WITH_TIMEOUT(windowtest::browserOf(window)->locationUrl(), start, kLoadTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(!windowtest::browserOf(window)->isBusy(), kLoadTimeout);
}

void TestModernPage::svgPictureHasItsNaturalSize() {
    // Without its content type Chromium shows a broken picture of size 0.
    QTRY_VERIFY_WITH_TIMEOUT(script("document.getElementById('quill').complete").toBool(), kLoadTimeout);
    QCOMPARE(script("document.getElementById('quill').naturalWidth").toInt(), 240);
    QCOMPARE(script("document.getElementById('quill').naturalHeight").toInt(), 120);
}

void TestModernPage::moduleScriptsRan() {
    // The page's module imports a second one; a module served without a script type is refused.
    QTRY_COMPARE_WITH_TIMEOUT(script("document.getElementById('module-says').dataset.ran || ''").toString(),
                              QStringLiteral("yes"), kLoadTimeout);
    QCOMPARE(script("document.getElementById('module-says').textContent").toString(),
             QStringLiteral("This line was written by a JavaScript module."));
}

void TestModernPage::videoSeeks() {
    QTRY_VERIFY_WITH_TIMEOUT(script("document.getElementById('film').readyState >= 1").toBool(), kLoadTimeout);
    QCOMPARE(qRound(script("document.getElementById('film').duration").toDouble()), 4);
    // The element seeks only in what the server answered with byte ranges.
    QVERIFY(script("(() => { const s = document.getElementById('film').seekable;"
                   " return s.length > 0 && s.end(0) > 3; })()")
                .toBool());
    script("window.seekedAt = -1; const film = document.getElementById('film');"
           "film.addEventListener('seeked', () => { window.seekedAt = film.currentTime; }, {once: true});"
           "document.getElementById('jump').click();");
    QTRY_VERIFY_WITH_TIMEOUT(script("window.seekedAt").toDouble() >= 0, kLoadTimeout);
    QVERIFY(qAbs(script("window.seekedAt").toDouble() - 2.5) < 0.1);
    QCOMPARE(script("document.getElementById('film-time').textContent").toString(), QStringLiteral("2.5 s of 4.0 s"));
}

QTEST_MAIN(TestModernPage)
#include "test_modern_page.moc"
