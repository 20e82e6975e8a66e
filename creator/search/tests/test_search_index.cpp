// The book's own search: what the index reads from pages, its terms, the queries its page answers in a
// real browser engine, and its way through a real compile.
#include "creator/testing/doc_set_fixtures.h"
#include "creator/testing/fake_creator.h"

#include "container/book_index.h"
#include "creator/core/ebook_compiler.h"
#include "creator/linkcheck/link_check.h"
#include "creator/search/search_index.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <map>
#include <memory>

using namespace quillary;

namespace {

// Milliseconds for a page load and for each wait on a script's answer. The waits end as soon as
// their condition holds, so a long limit costs time only when something fails.
constexpr int kLoadTimeout = 30000;

// Both pointers are borrowed, so the bytes must outlive the page; tests that build their HTML at
// run time keep it in a named QByteArray for this.
struct FixturePage {
    const char* path;
    // Read up to its first NUL. Pages that hold NULs, such as UTF-16 ones, go to compileFixture as
    // extraPages instead.
    const char* html;
};

// A small book in several languages.
const FixturePage kPages[] = {
    {"/a/lamps.html", "<html><head><title>Lamps</title></head><body><h1>Lamps</h1>"
                      "<p>A lantern, a lantern, another lantern and one more lantern: lanterns everywhere.</p>"
                      "<p>Oil lamps need a wick.</p></body></html>"},
    {"/a/lantern.html", "<html><head><title>The Lantern</title></head><body><p>How a lantern is lit.</p>"
                        "<h2 id='care'>Care</h2><p>Clean the glass.</p></body></html>"},
    {"/b/cafe.html", "<html><head><title>Café noir</title></head><body>"
                     "<p>Un résumé du CAFÉ de Paris; Straße und Übermut.</p></body></html>"},
    {"/c/tokyo.html", "<html><head><title>東京の案内</title></head><body>"
                      "<p>北京大学と東京タワーについての話です。</p></body></html>"},
    {"/d/hidden.html", "<html><head><title>Hidden things</title><script>var zebra = 1;</script>"
                       "<style>.giraffe{}</style></head><body><p>A horse.</p>"
                       "<script>document.write('okapi')</script><noscript>walrus</noscript></body></html>"},
};

// Builds the search page straight from memory, with no compile, in the array's order.
// roundTripsThroughACompile compares it byte for byte with what a compile puts in the book.
QByteArray searchPageOf(const FixturePage* pages, std::size_t count) {
    SearchIndexBuilder builder;
    for (std::size_t i = 0; i < count; ++i)
        builder.addPage(QString::fromUtf8(pages[i].path), extractPageText(QByteArray(pages[i].html)));
    return builder.page();
}

// Serves fixed files over HTTP on 127.0.0.1, as a book's server serves its pages.
class FileServer {
public:
    // Takes over the files and listens at once. It answers on the test's own thread, so requests
    // are served only while the event loop runs, as it does inside QTest::qWaitFor.
    explicit FileServer(QHash<QString, QByteArray> files) : m_files(std::move(files)) {
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            // Takes whatever connections are waiting; a signal that finds none left does nothing.
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // The request may arrive in pieces. Until a whole first line is buffered, this
                    // returns and the next readyRead tries again.
                    if (!socket->canReadLine())
                        return;
                    // Only the request line matters here: split at spaces, "GET /a/lamps.html
                    // HTTP/1.1" has the path as its second part. The headers are not looked at.
                    const QList<QByteArray> request = socket->readLine().split(' ');
                    // The keys of m_files are plain book paths, so percent escapes are decoded and
                    // a query is cut off: "/owls.html?x=1" looks up "/owls.html". A line without a
                    // second part gives an empty path.
                    const QString path =
                        request.size() > 1 ? QUrl::fromPercentEncoding(request[1]).section(u'?', 0, 0) : QString();
                    const auto found = m_files.constFind(path);
                    // An unknown path answers 404 with an empty body and a length of 0, so the
                    // browser gets a complete answer and does not wait for more.
                    const QByteArray body = found == m_files.cend() ? QByteArray() : found.value();
                    // One answer for each connection, hence "Connection: close". The length counts
                    // bytes, not characters, and the type names no character set, so the header
                    // does not settle how the bytes are read.
                    socket->write((found == m_files.cend() ? "HTTP/1.1 404 Not Found\r\n" : "HTTP/1.1 200 OK\r\n") +
                                  QByteArray("Content-Type: text/html\r\nConnection: close\r\nContent-Length: ") +
                                  QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    // Closes after the bytes still waiting to be written have gone out, so a large
                    // page is not cut short.
                    socket->disconnectFromHost();
                });
                // Frees the socket when its connection ends rather than when the server goes.
                // Deletion is deferred because the socket is still emitting the signal that leads
                // here.
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        // No port is given, so the system picks a free one and several servers can run side by
        // side; url() asks which it was.
        m_server.listen(QHostAddress::LocalHost);
    }
    QUrl url(const QString& path) const {
        // The path is filled in last, so a percent sign and digit inside it are not taken for a
        // place marker.
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }

private:
    // Declared before m_server and so destroyed after it: the handlers read this table as long as
    // the server lives.
    QHash<QString, QByteArray> m_files;
    QTcpServer m_server;
};

// Loads a search page from `file` (or an address) and answers queries through its own script.
class SearchPageRunner {
public:
    // For tests that need results and contents but no snippets; those need an address from a
    // FileServer.
    explicit SearchPageRunner(const QString& file) : SearchPageRunner(QUrl::fromLocalFile(file)) {}
    // Blocks until the page has loaded or the timeout is over. A load that reports failure leaves
    // `loaded` false, so the wait runs to its end and ready() then gives false.
    explicit SearchPageRunner(const QUrl& address) {
        bool loaded = false;
        QObject::connect(&m_page, &QWebEnginePage::loadFinished, [&](bool ok) { loaded = ok; });
        // Started after the handler is connected, so that the end of the load cannot be missed.
        m_page.load(address);
        // Waiting here runs the event loop, which both the engine and a FileServer on this thread
        // need to make progress.
        m_ready = QTest::qWaitFor([&] { return loaded; }, kLoadTimeout);
    }

    // Runs `script` in the page (a promise is waited for) and gives its value. One question at a time,
    // and the answer lands in shared state: an answer that comes after this returns writes nowhere.
    QVariant run(const QString& script) {
        // runJavaScript does not wait for a promise, so the value is parked in window.testResult
        // and polled below. It is cleared first, or the answer to the question before could be
        // taken for this one. `script` must be a single expression; callers put a comma sequence
        // in parentheses of its own, as Promise.resolve would otherwise see two arguments and use
        // the first.
        m_page.runJavaScript(
            QStringLiteral("window.testResult=undefined;Promise.resolve(%1).then(v=>{window.testResult=v;});")
                .arg(script));
        // `value` stays invalid until there is an answer; `pending` marks a poll that has been
        // sent and not yet answered.
        struct Answer {
            QVariant value;
            bool pending = false;
        };
        // Shared with the callbacks, each of which holds its own reference, so the struct outlives
        // this call if a poll is still out when the wait gives up.
        const auto answer = std::make_shared<Answer>();
        const bool answered = QTest::qWaitFor(
            [&] {
                // qWaitFor calls this again and again, far faster than the page may answer. At
                // most one poll is under way at a time, so they do not pile up.
                if (!answer->pending) {
                    answer->pending = true;
                    m_page.runJavaScript(QStringLiteral("window.testResult"), [answer](const QVariant& v) {
                        answer->pending = false;
                        // Undefined means the promise has not settled, so the next round asks
                        // again. A script whose value is undefined or null, or whose promise is
                        // rejected, therefore ends in the timeout. An empty string, false or an
                        // empty list counts as an answer.
                        if (v.isValid() && !v.isNull())
                            answer->value = v;
                    });
                }
                return answer->value.isValid();
            },
            kLoadTimeout);
        // A marker text instead of an empty value, so that a failed comparison shows that the page
        // did not answer.
        return answered ? answer->value : QVariant(QStringLiteral("<no answer>"));
    }

    // To be checked before the first query; run() and query() do not look at it themselves.
    bool ready() const { return m_ready; }

    // The book paths of the results, best first.
    QStringList query(const QString& text) {
        // The text is quoted by writing it as a JSON array of one string and cutting off the
        // brackets: the array holding "lant" loses its first and last character and leaves the
        // quoted word, with quotes and backslashes inside it escaped. The result paths are read in
        // the same script, so they must be in the document by the time quillarySearch returns;
        // snippets, which come later, are not waited for.
        const QString script =
            QStringLiteral("(function(){window.quillarySearch(%1);return Array.from("
                           "document.querySelectorAll('#results .path')).map(e=>e.textContent);})()")
                .arg(QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact))
                         .mid(1)
                         .chopped(1));
        QVariant result;
        // Kept apart from `result`, because an empty list is a proper answer and could not be told
        // from no answer yet.
        bool done = false;
        m_page.runJavaScript(script, [&](const QVariant& v) {
            result = v;
            done = true;
        });
        // The marker differs from an empty list, which several rows of queries_data expect for a
        // search without hits.
        if (!QTest::qWaitFor([&] { return done; }, kLoadTimeout))
            return {QStringLiteral("<no answer>")};
        return result.toStringList();
    }

    // For tests that run scripts of their own or show the page in a view. The runner keeps
    // ownership.
    QWebEnginePage& page() { return m_page; }

private:
    QWebEnginePage m_page;
    bool m_ready = false;
};

// The pages of one of the documentation set fixtures, and its search page.
QHash<QString, QByteArray> docSetFiles(const QString& set) {
    // Gives the pages under their book paths, ready for a FileServer, with the search page among
    // them. A set name that matches nothing gives a search page over no pages.
    QHash<QString, QByteArray> files;
    SearchIndexBuilder builder;
    for (const docsets::DocPage& page : docsets::kDocPages) {
        // The fixtures of all sets lie in one table, each naming its set.
        if (QLatin1String(page.set) != set)
            continue;
        files.insert(QString::fromUtf8(page.path), QByteArray(page.html));
        builder.addPage(QString::fromUtf8(page.path), extractPageText(QByteArray(page.html)));
    }
    // Made after the loop, when the builder has every page of the set; the search page is not
    // itself indexed.
    files.insert(QString::fromLatin1(kSearchBookPath), builder.page());
    return files;
}

// Keeps the status lines for the tests to look through. Progress and the ending are ignored, since
// compile() returns its outcome.
class Recorder final : public CompileObserver {
public:
    void statusLine(const QString& line) override { lines << line; }
    void progressStep() override {}
    void compileEnded(CompileOutcome) override {}
    QStringList lines;
};

} // namespace

// Qt Test calls the private slots in the order they are declared, initTestCase first, and runs a
// slot once for each row of the slot named like it with _data. The fixture book's search page is
// loaded once and shared through m_runner; tests that need other pages, or snippets, make a runner
// of their own.
class TestSearchIndex : public QObject {
    Q_OBJECT

private:
    // Holds the search pages written to disk and one folder for each compile, and removes them at
    // the end. Declared before m_runner, so the loaded page goes before its file.
    QTemporaryDir m_dir;
    // Set in initTestCase. The page keeps state from one query to the next, so the tests that
    // share it also check that an earlier query does not change a later answer.
    std::unique_ptr<SearchPageRunner> m_runner;

    // Compiles the fixture book into `name`; returns the book's search page, empty when it has none.
    // With `check`, the link check reads the pages along with the search.
    QByteArray compileFixture(const char* name, bool search, const QByteArray& ownSearchPage, Recorder& rec,
                              const QList<std::pair<QString, QByteArray>>& extraPages = {},
                              LinkCheckRun* check = nullptr) {
        // Each compile has a folder named after `name`, so calls in different tests or rows must
        // use different names or they would write over each other's files.
        const QString folder = m_dir.filePath(QString::fromLatin1(name));
        QDir().mkpath(folder);
        CompileJob job;
        // Each fixture is written to disk under its book path, so "/a/lamps.html" needs a
        // subfolder "a" made first. The job lists the files in the table's order, which the
        // comparison with searchPageOf counts on.
        for (const FixturePage& page : kPages) {
            const QString source = folder + QString::fromUtf8(page.path);
            QDir().mkpath(QFileInfo(source).absolutePath());
            // Local to the loop body, so the file is closed and its bytes written out before the
            // compiler reads it.
            QFile file(source);
            if (!file.open(QIODevice::WriteOnly) || file.write(page.html) < 0)
                return {};
            job.chosenFiles << BookFile{QString::fromUtf8(page.path), source};
        }
        // These are written with their full length, NULs included. No folder is made for them, so
        // a path has to lie at the top or in a folder the fixture pages have already made.
        for (const auto& [path, bytes] : extraPages) {
            QFile file(folder + path);
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) < 0)
                return {};
            job.chosenFiles << BookFile{path, file.fileName()};
        }
        // The author's page lies on disk under another name and takes the reserved path only
        // inside the book: the book path decides, not the file name.
        if (!ownSearchPage.isEmpty()) {
            QFile own(folder + QStringLiteral("/own-search.html"));
            if (!own.open(QIODevice::WriteOnly) || own.write(ownSearchPage) < 0)
                return {};
            job.chosenFiles << BookFile{QString::fromLatin1(kSearchBookPath), own.fileName()};
        }
        // One of the fixture pages, so it is in the book whichever extra pages a test adds.
        job.settings.startPage = "/a/lamps.html";
        job.outputFolder = folder;
        job.outputName = QStringLiteral("book.exe");
        job.creatorFile = folder + QStringLiteral("/creator");
        job.searchIndex = search;
        // The link check takes part only when the caller passes a run; its report is then left in
        // the caller's object.
        if (check) {
            check->startFolder = folder + u'/';
            job.linkCheck = check;
        }
        // The compiler gets this file's path as its creator, so it has to exist before compile()
        // runs.
        if (quillary::testing::writeFakeCreator(job.creatorFile).isEmpty())
            return {};
        // Taken before the compile, to compare with the job's list afterwards. If the compile
        // changes its own list, this copy stays as it was.
        const QList<BookFile> chosen = job.chosenFiles;
        EbookCompiler compiler(17);
        const CompileResult result = compiler.compile(job, rec);
        // The job is given back as it came: the search page was the compile's own.
        if (result.outcome != CompileOutcome::Done || job.chosenFiles.size() != chosen.size())
            return QByteArray("<compile failed>");
        // The book is read back from the finished file, so the test covers writing and reading as
        // well as making the page. Each step that can fail returns a marker text of its own, and a
        // failed comparison shows which one it was.
        auto book = container::BookIndex::load(QFile::encodeName(result.outputPath).toStdString());
        if (!book)
            return QByteArray("<unreadable book>");
        // A negative position means the book has no file at the reserved path, which gives the
        // empty result.
        const int at = book->findExact(kSearchBookPath);
        if (at < 0)
            return {};
        // The bytes are copied into the returned array, as the buffer read from the book ends with
        // this function.
        auto bytes = book->read(static_cast<std::size_t>(at));
        return bytes ? QByteArray(reinterpret_cast<const char*>(bytes->data()), qsizetype(bytes->size()))
                     : QByteArray("<unreadable page>");
    }

private slots:
    void initTestCase();
    void pageText();
    void pageInTheCharacterSetABrowserReads_data();
    void pageInTheCharacterSetABrowserReads();
    void terms_data();
    void terms();
    void queries_data();
    void queries();
    void titleThenHeadingThenText();
    void resultLinksOpenAtTheFirstMatch();
    void resultsBeyondTheFirstBatch();
    void snippetsShowThePagesOwnWords_data();
    void snippetsShowThePagesOwnWords();
    void contentsFollowTheHeadings();
    void roundTripsThroughACompile_data();
    void roundTripsThroughACompile();
    void indexReadsTextOnly_data();
    void indexReadsTextOnly();
    void authorsOwnPageWins();
    void noSearchLeavesItOut();
    void docSetRanking_data();
    void docSetRanking();
    void themeChromeIsLeftOut_data();
    void themeChromeIsLeftOut();
    void snippetsSkipThemeChrome_data();
    void snippetsSkipThemeChrome();
};

// A failed check here makes Qt Test skip all the other tests, so they can use m_dir and m_runner
// without checking them again.
void TestSearchIndex::initTestCase() {
    QVERIFY(m_dir.isValid());
    const QString file = m_dir.filePath(QStringLiteral("quillary-search.html"));
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(searchPageOf(kPages, std::size(kPages)));
    // Closed before the page is loaded, so that the engine finds the whole file and not what
    // happened to be flushed.
    out.close();
    m_runner = std::make_unique<SearchPageRunner>(file);
    QVERIFY(m_runner->ready());
}

// One page with a case for each rule: uneven spaces in the title, markup inside a heading, a
// character reference, an anchor inside a heading, and elements whose content is not shown.
void TestSearchIndex::pageText() {
    const PageText page = extractPageText(
        QByteArray("<html><head><title> The  Title </title><script>no()</script></head><body>"
                   "<h1>First <em>heading</em></h1><p>Body &amp; soul</p><h2><a name='deep'></a>Deeper</h2>"
                   "<h3 id='x'>Third</h3><template>not shown</template><style>p{}</style></body></html>"));
    // Spaces at the ends are dropped and a run of them becomes one.
    QCOMPARE(page.title, QStringLiteral("The Title"));
    QCOMPARE(page.headings.size(), 3);
    // The tag inside the heading vanishes without joining or parting the words around it.
    QCOMPARE(page.headings[0].text, QStringLiteral("First heading"));
    QCOMPARE(page.headings[0].level, 1);
    QCOMPARE(page.headings[1].id, QStringLiteral("deep")); // an anchor inside the heading
    QCOMPARE(page.headings[2].id, QStringLiteral("x"));
    // Headings are in the text as well as in the list. The title, script, template and style add
    // nothing, the ampersand reference is decoded, and neighbouring blocks are parted by one
    // space.
    QCOMPARE(page.text, QStringLiteral("First heading Body & soul Deeper Third"));
    // A page without a title is named by its first heading.
    QCOMPARE(extractPageText("<h2>Only a heading</h2><p>text</p>").title, QStringLiteral("Only a heading"));
    // The site's navigation, on every page, is no page's text; links side by side stay apart.
    QCOMPARE(extractPageText("<nav><a href='a.html'>Welcome</a><a href='b.html'>Sound</a></nav><p>Text</p>"
                             "<p><a href='c.html'>Sound and film</a><a href='d.html'>Documents</a></p>")
                 .text.simplified(),
             QStringLiteral("Text Sound and film Documents"));
    // Broken markup still gives its words.
    QCOMPARE(extractPageText("<p>unclosed <b>bold <i>text").text, QStringLiteral("unclosed bold text"));
}

// Each row gives the raw bytes of a page and the text they must yield. The bytes are written as
// escapes because this source is itself UTF-8.
void TestSearchIndex::pageInTheCharacterSetABrowserReads_data() {
    QTest::addColumn<QByteArray>("html");
    QTest::addColumn<QString>("text");
    // The bytes 93 and 94 are curly quotes in windows-1252 but control characters in ISO-8859-1,
    // so the row tells the two apart.
    QTest::newRow("windows-1252 declared")
        << QByteArray("<meta charset=\"windows-1252\"><p>caf\xe9 \x93na\xefve\x94</p>")
        << QStringLiteral("café “naïve”");
    // The literal is split after the byte F3 because the next letter, d, is a hex digit and would
    // otherwise be read into the escape. B3, F3 and BC are ł, ó and ź in this set.
    QTest::newRow("ISO-8859-2 in http-equiv")
        << QByteArray("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-2\"><p>\xb3\xf3"
                      "d\xbc</p>")
        << QStringLiteral("łódź");
    // Two bytes for each character, and a declaration without quotes.
    QTest::newRow("Shift_JIS") << QByteArray("<meta charset=Shift_JIS><p>\x93\x8c\x8b\x9e</p>")
                               << QStringLiteral("東京");
    QTest::newRow("GB2312 read as GBK") << QByteArray("<meta charset=gb2312><p>\xb1\xb1\xbe\xa9</p>")
                                        << QStringLiteral("北京");
    // Byte 80 is the euro sign in windows-1252 and a control character in real ISO-8859-1;
    // browsers treat the second name as the first.
    QTest::newRow("ISO-8859-1 read as windows-1252")
        << QByteArray("<meta charset=iso-8859-1><p>5 \x80</p>") << QStringLiteral("5 €");
    // If the declaration won, the bytes C3 A9 would come out as two characters instead of é.
    QTest::newRow("a UTF-8 byte order mark wins over the declaration")
        << QByteArray("\xef\xbb\xbf<meta charset=windows-1252><p>caf\xc3\xa9</p>") << QStringLiteral("café");
    // The length is given because the bytes contain NULs, at the first of which the literal would
    // otherwise end: 2 bytes of mark and 7 characters of 2 bytes make 16.
    QTest::newRow("UTF-16 with its byte order mark")
        << QByteArray("\xff\xfe<\0p\0>\0c\0a\0f\0\xe9\0", 16) << QStringLiteral("café");
    // A declaration that can be read as single bytes cannot be in UTF-16, so browsers take such a
    // page as UTF-8.
    QTest::newRow("UTF-16 declared in the page itself is UTF-8")
        << QByteArray("<meta charset=utf-16><p>caf\xc3\xa9</p>") << QStringLiteral("café");
    QTest::newRow("an unknown character set, then UTF-8")
        << QByteArray("<meta charset=klingon-1><p>caf\xc3\xa9</p>") << QStringLiteral("café");
    // The byte E9 followed by a space is not valid UTF-8, which is what leads to windows-1252;
    // byte 80 then gives the euro sign.
    QTest::newRow("undeclared and not UTF-8: windows-1252")
        << QByteArray("<p>caf\xe9 \x80</p>") << QStringLiteral("café €");
}

void TestSearchIndex::pageInTheCharacterSetABrowserReads() {
    QFETCH(QByteArray, html);
    QFETCH(QString, text);
    QCOMPARE(extractPageText(html).text, text);
}

// The expected lists fix the order of the terms too, and repeats count: searchTerms does not merge
// them.
void TestSearchIndex::terms_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("case and accents") << QStringLiteral("Café RÉSUMÉ naïve") << QStringList{"cafe", "resume", "naive"};
    // "The", "and", "a" and "of" are common words; "x" goes because it is a single letter.
    QTest::newRow("common words and one letter left out")
        << QStringLiteral("The cat and a dog of x") << QStringList{"cat", "dog"};
    // A run of n characters gives n - 1 overlapping pairs, here 3 from 4, so that a word can be
    // found wherever it begins in the run.
    QTest::newRow("Chinese as pairs") << QStringLiteral("北京大学") << QStringList{"北京", "京大", "大学"};
    QTest::newRow("a lone Chinese character") << QStringLiteral("水") << QStringList{"水"};
    // The change from Latin to Japanese ends a word without any space, while kana and kanji
    // together form one run.
    QTest::newRow("Japanese beside Latin") << QStringLiteral("Qtの本") << QStringList{"qt", "の本"};
    QTest::newRow("Cyrillic and Greek words") << QStringLiteral("Привет, κόσμε") << QStringList{"привет", "κοσμε"};
    // "2.4" is kept as a joined name and comes after the plain words. Its parts are single
    // characters and are left out, as is the common "of".
    QTest::newRow("numbers are words") << QStringLiteral("version 2.4 of 1999")
                                       << QStringList{"version", "1999", "2.4"};
    // The plain words come first, then the joined names in their order. "An" is common and the "f"
    // of "f-string" is a single letter, so neither stands alone; "vec" appears twice because the
    // name has it twice; the full stop at the end belongs to no name.
    QTest::newRow("names joined by - . and :: are kept whole as well")
        << QStringLiteral("An f-string, os.path.join and std::vec::Vec.")
        << QStringList{"string", "os",  "path",     "join",         "std",
                       "vec",    "vec", "f-string", "os.path.join", "std::vec::vec"};
    // A full stop, colon or dash followed by a space makes no joined name. "more" is missing
    // because it is a common word.
    QTest::newRow("a sentence's end joins nothing")
        << QStringLiteral("The end. Next: more -- dashes") << QStringList{"end", "next", "dashes"};
    // One character in the text becomes two letters in the term, so lengths before and after
    // folding can differ.
    QTest::newRow("ligature folds") << QStringLiteral("ﬁnd") << QStringList{"find"};
}

void TestSearchIndex::terms() {
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QCOMPARE(searchTerms(text), expected);
}

// Expected paths are in rank order, best first; an empty list means no hits.
void TestSearchIndex::queries_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("expected");
    // /a/lamps.html says the word several times in its text, /a/lantern.html once there and once
    // in its title.
    QTest::newRow("a word in a title ranks before the same word often in a body")
        << "lantern" << QStringList{"/a/lantern.html", "/a/lamps.html"};
    QTest::newRow("the beginning of a word") << "lant" << QStringList{"/a/lantern.html", "/a/lamps.html"};
    // Both pages have "lantern", but "glass" is on /a/lantern.html alone.
    QTest::newRow("every word must be on the page") << "lantern glass" << QStringList{"/a/lantern.html"};
    // The rows run in one page, in order: the word's scores kept from the row before are not the ones
    // that query narrowed to the pages with "glass".
    QTest::newRow("a word read before, alone again") << "lantern" << QStringList{"/a/lantern.html", "/a/lamps.html"};
    QTest::newRow("letter case") << "LAMPS" << QStringList{"/a/lamps.html"};
    QTest::newRow("accents in the page, none in the query") << "resume cafe" << QStringList{"/b/cafe.html"};
    // The query has a different accent from the page's Ü. Both fold to u, so they meet.
    QTest::newRow("accents in the query, none needed") << "Ûbermut" << QStringList{"/b/cafe.html"};
    // The phrase is looked up by its neighbouring pairs, such as 東京 and 京タ, since nothing marks
    // where its words begin.
    QTest::newRow("a Japanese phrase") << "東京タワー" << QStringList{"/c/tokyo.html"};
    // The pair lies across two words of 北京大学, and is found because the pairs overlap.
    QTest::newRow("characters inside a Chinese run") << "京大" << QStringList{"/c/tokyo.html"};
    // Both characters are on the page, but nowhere side by side, so no such pair is in the index.
    QTest::newRow("characters that are not neighbours") << "北大" << QStringList{};
    QTest::newRow("no such word") << "xylophone" << QStringList{};
    // "okapi" would appear only if the page's script ran; the index reads markup and runs nothing.
    QTest::newRow("scripts and styles are not text") << "zebra giraffe okapi" << QStringList{};
    QTest::newRow("a page's visible words") << "horse" << QStringList{"/d/hidden.html"};
    // No term is left of such a query, and the answer is then no page, not all of them.
    QTest::newRow("only common words") << "the of" << QStringList{};
}

void TestSearchIndex::queries() {
    QFETCH(QString, query);
    QFETCH(QStringList, expected);
    QCOMPARE(m_runner->query(query), expected);
}

// A word in a page's title ranks before the same word in another page's heading, and that before the
// word in a third page's text, however often the text uses it.
void TestSearchIndex::titleThenHeadingThenText() {
    // Named so that its bytes live as long as `pages`, which holds only a pointer to them.
    const QByteArray often =
        "<html><head><title>Candles</title></head><body><p>" + QByteArray("wicks ").repeated(40) + "</p></body></html>";
    // The book has the pages in the reverse of the expected order, so book order cannot give the
    // right answer by chance.
    const FixturePage pages[] = {
        {"/text.html", often.constData()},
        {"/heading.html", "<html><head><title>Lamps</title></head><body><h2>Wicks</h2><p>Trim.</p></body></html>"},
        {"/title.html", "<html><head><title>Wicks</title></head><body><p>Cotton.</p></body></html>"}};
    // Only the search page is served. Requests for the result pages get a 404, which leaves the
    // ranking as it is.
    FileServer server({{QStringLiteral("/quillary-search.html"), searchPageOf(pages, std::size(pages))}});
    SearchPageRunner runner(server.url(QStringLiteral("/quillary-search.html")));
    QVERIFY(runner.ready());
    QCOMPARE(
        runner.query(QStringLiteral("wicks")),
        (QStringList{QStringLiteral("/title.html"), QStringLiteral("/heading.html"), QStringLiteral("/text.html")}));
}

void TestSearchIndex::resultLinksOpenAtTheFirstMatch() {
    // Served over HTTP the page fetches each result's page for its snippet; from a file it cannot, and
    // the links still name their pages.
    QCOMPARE(m_runner->query(QStringLiteral("glass")), QStringList{"/a/lantern.html"});
    QVariant href;
    bool done = false;
    // The attribute is read as it is written in the document; the link's href property would give
    // it resolved against the file the page was loaded from.
    m_runner->page().runJavaScript(QStringLiteral("document.querySelector('#results a').getAttribute('href')"),
                                   [&](const QVariant& v) {
                                       href = v;
                                       done = true;
                                   });
    QVERIFY(QTest::qWaitFor([&] { return done; }, kLoadTimeout));
    // Only the beginning is compared, as the link may go on with a part that leads to the match.
    QVERIFY(href.toString().startsWith(QStringLiteral("/a/lantern.html")));
}

void TestSearchIndex::resultsBeyondTheFirstBatch() {
    // More hits than the page shows at first: the first batch is picked from all of them, the rest
    // follow when the reader scrolls to the end. Together they are every hit once, in rank order: the
    // page named by the query, then headings, then how often (up to 15), the shallower page on a tie,
    // the change log last. The pages are in the book in no such order.
    const auto owls = [](int n) { return QByteArray("owl ").repeated(n); };
    // Two digits, so n = 7 gives "/n07.html".
    const auto name = [](int n) { return QStringLiteral("/n%1.html").arg(n, 2, 10, QLatin1Char('0')); };
    // The change log has the most owls of all and still has to come last. The two pages in folders
    // are there for the tie with /n15.html at 15: the one with 20 owls counts as 15 too.
    QList<std::pair<QString, QByteArray>> pages{{QStringLiteral("/changes.html"), owls(30)},
                                                {QStringLiteral("/deep/a/n21.html"), owls(20)},
                                                {QStringLiteral("/a/n22.html"), owls(15)}};
    for (int n = 1; n <= 15; ++n)
        pages.append({name(n), owls(n)});
    // Each has the word in a heading, and fewer owls in its text the higher its number: 4 for n16
    // down to none for n20. Their rank order is thus n16 to n20.
    for (int n = 16; n <= 20; ++n)
        pages.append({name(n), "<h2>owl</h2><p>" + owls(20 - n) + "</p>"});
    pages.append({QStringLiteral("/t.html"), "<title>Owl</title><p>An owl.</p>"});
    QStringList expected{QStringLiteral("/t.html")};
    for (int n = 16; n <= 20; ++n)
        expected << name(n);
    // All three stand at 15, so the depth of the path decides: /n15.html, then one folder down,
    // then two.
    expected << name(15) << QStringLiteral("/a/n22.html") << QStringLiteral("/deep/a/n21.html");
    for (int n = 14; n >= 1; --n)
        expected << name(n);
    expected << QStringLiteral("/changes.html");
    SearchIndexBuilder builder;
    // Pages without a title get a neutral one. Otherwise the first heading would stand in for it,
    // and n16 to n20 would rank as pages titled with the query.
    for (const auto& [path, html] : pages)
        builder.addPage(path, extractPageText(html.startsWith("<title>") ? html : "<title>Page</title>" + html));
    const QString file = m_dir.filePath(QStringLiteral("batches.html"));
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(builder.page());
    out.close();

    SearchPageRunner runner(file);
    QVERIFY(runner.ready());
    // Shown, so that it paints and sees the reader scroll.
    QWebEngineView view;
    // The view borrows the page; the runner still owns it.
    view.setPage(&runner.page());
    view.resize(360, 400);
    view.show();
    // The first 15 of 24: the titled page, five with headings, the three at 15, and n14 down to
    // n09.
    QCOMPARE(runner.query(QStringLiteral("owl")), expected.mid(0, 15));
    // The status counts all hits, not just those listed so far.
    QCOMPARE(runner.run(QStringLiteral("document.getElementById('status').textContent")).toString(),
             QStringLiteral("24 pages found."));
    // Scrolls to the last result and then looks once for each painted frame whether the list has
    // grown past 15. Frames come only while the page is shown, hence the view. If nothing is
    // added, the promise stays open and run() gives its no-answer marker.
    const QStringList all =
        runner
            .run(QStringLiteral("new Promise(done=>{const list=document.getElementById('results');"
                                "list.lastElementChild.scrollIntoView();"
                                "const wait=()=>list.children.length>15?done(Array.from(list.querySelectorAll('.path'))"
                                ".map(e=>e.textContent)):requestAnimationFrame(wait);wait();})"))
            .toStringList();
    QCOMPARE(all, expected);
    // The page is a member of the runner, so the view lets go of it before either is destroyed.
    view.setPage(nullptr);
}

namespace {

// A word to search for in the places a snippet must skip, the title, script and navigation, and in
// awkward ones it must read: "owls" with a tag in its middle, a greater-than sign inside a quoted
// attribute, a named reference for é, and a ligature given as its three UTF-8 bytes.
const char kOwlsPage[] = "<html><head><title>Owls</title><script>var owlet = 1;</script></head><body>"
                         "<nav><a href='/'>owl menu</a></nav><h1>Night birds</h1>"
                         "<p>Barn &amp; tawny <b>ow</b>ls hunt at night &lt;quietly&gt;.</p>"
                         "<p class=\"a>b\">Caf&eacute; owls \xef\xac\x81nding mice</p></body></html>";

// A long page whose word comes late, and once more much later.
QString mothsPage() {
    // The first sentence is 26 characters with its space, so the first match stands 520 characters
    // in. The second comes more than 500 later, too far for one snippet to hold both.
    return QStringLiteral("<html><head><title>Moths</title></head><body><p>") +
           QStringLiteral("Lamps burn oil all night. ").repeated(20) + QStringLiteral("Moths fly at dusk. ") +
           QStringLiteral("Wicks need trimming too. ").repeated(20) + QStringLiteral("Moths again.</p></body></html>");
}

} // namespace

// `shown` is the snippet's markup, a bar, and the link's target. As it is markup, an ampersand or
// angle bracket of the text appears there as a reference.
void TestSearchIndex::snippetsShowThePagesOwnWords_data() {
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("shown");
    // Begins with the page's heading: neither the title nor the navigation before it is part of
    // the snippet.
    const QString before = QStringLiteral("Night birds Barn &amp; tawny ");
    const QString owls = QString::fromUtf8(kOwlsPage);
    // Both matches are marked, and the word that a tag splits in the page is marked as one.
    QTest::newRow("a word") << owls << "owls"
                            << before + QStringLiteral("<mark>owls</mark> hunt at night &lt;quietly&gt;. Caf\u00e9 "
                                                       "<mark>owls</mark> \ufb01nding mice | /owls.html#:~:text=owls");
    // The mark and the link keep the page's own spelling, with é percent-encoded as its UTF-8
    // bytes C3 A9, because the browser looks for the text as the page has it.
    QTest::newRow("an accent the query leaves out")
        << owls << "cafe"
        << before + QStringLiteral("owls hunt at night &lt;quietly&gt;. <mark>Caf\u00e9</mark> owls \ufb01nding mice | "
                                   "/owls.html#:~:text=Caf%C3%A9");
    // The query matches the beginning of the folded "finding". The mark has to cover the page's
    // six characters, not the seven letters they fold to, and the link carries the ligature
    // itself.
    QTest::newRow("a ligature, two letters folded from one")
        << owls << "find"
        << before + QStringLiteral("owls hunt at night &lt;quietly&gt;. Caf\u00e9 owls <mark>\ufb01nding</mark> mice | "
                                   "/owls.html#:~:text=%EF%AC%81nding");
    // Some words before the first match, at a word's start, and some 220 characters in all: never the
    // page from its top, nor on to its last match.
    QTest::newRow("a word far into a long page")
        << mothsPage() << "moths"
        << QStringLiteral(
               "\u2026oil all night. Lamps burn oil all night. Lamps burn oil all night. <mark>Moths</mark> fly "
               "at dusk. Wicks need trimming too. Wicks need trimming too. Wicks need trimming too. Wicks "
               "need trimming too. Wicks need trimming too. Wicks \u2026 | /owls.html#:~:text=Moths");
}

void TestSearchIndex::snippetsShowThePagesOwnWords() {
    QFETCH(QString, html);
    QFETCH(QString, query);
    QFETCH(QString, shown);
    // Served as the book serves it, the page reads each result's page for its snippet: the words the
    // index read (no title, script or navigation), references decoded, the match marked where folding
    // moved the letters too, and the link opening the page at the match.
    const QByteArray bytes = html.toUtf8();
    const FixturePage pages[] = {{"/owls.html", bytes.constData()}};
    // The search page and the result's page come from the same address, so the script may fetch
    // one from the other.
    FileServer server({{QStringLiteral("/quillary-search.html"), searchPageOf(pages, std::size(pages))},
                       {QStringLiteral("/owls.html"), QByteArray(pages[0].html)}});
    SearchPageRunner runner(server.url(QStringLiteral("/quillary-search.html")));
    QVERIFY(runner.ready());
    // quillarySnippets is read after the search has been started, and its promise is waited for
    // before the snippet is. The query goes between single quotes as it is, so a row must not
    // contain a quote or a backslash.
    QCOMPARE(runner
                 .run(QStringLiteral("(window.quillarySearch('%1'),window.quillarySnippets).then(()=>"
                                     "document.querySelector('#results .snip').innerHTML+' | '+"
                                     "document.querySelector('#results a').getAttribute('href'))")
                          .arg(query))
                 .toString(),
             shown);
}

void TestSearchIndex::contentsFollowTheHeadings() {
    QVariant items;
    bool done = false;
    // Passed to the page directly because it is two statements, while run() takes one expression.
    // The contents must be built before their links are read.
    m_runner->page().runJavaScript(
        QStringLiteral("window.quillaryContents();Array.from(document.querySelectorAll('#contents a'))"
                       ".map(a=>a.textContent+' '+a.getAttribute('href'))"),
        [&](const QVariant& v) {
            items = v;
            done = true;
        });
    QVERIFY(QTest::qWaitFor([&] { return done; }, kLoadTimeout));
    const QStringList links = items.toStringList();
    QVERIFY2(links.contains(QStringLiteral("The Lantern /a/lantern.html")), qPrintable(links.join(QLatin1Char('|'))));
    // The heading's id becomes the link's fragment.
    QVERIFY(links.contains(QStringLiteral("Care /a/lantern.html#care")));
    // The first heading that repeats the title is not listed twice.
    QCOMPARE(links.filter(QStringLiteral("Lamps")).size(), 1);
}

// The search reads the pages itself, or takes them from the link check's reading: the same index.
void TestSearchIndex::roundTripsThroughACompile_data() {
    QTest::addColumn<bool>("withLinkCheck");
    QTest::newRow("search alone") << false;
    QTest::newRow("with the link check") << true;
}

void TestSearchIndex::roundTripsThroughACompile() {
    QFETCH(bool, withLinkCheck);
    Recorder rec;
    LinkCheckRun check;
    // A folder name for each row, so the second compile does not find files of the first.
    const QByteArray page = compileFixture(withLinkCheck ? "compiled-checked" : "compiled", true, {}, rec, {},
                                           withLinkCheck ? &check : nullptr);
    // Compared byte for byte: reading the pages alongside the link check, or storing them through
    // the compiler, must not change their order or their terms.
    QCOMPARE(page, searchPageOf(kPages, std::size(kPages)));
    QCOMPARE(check.report.has_value(), withLinkCheck);
    // The check counts the five pages of the author; the search page the compile adds is not among
    // them.
    if (withLinkCheck)
        QCOMPARE(check.report->filesChecked, int(std::size(kPages)));
    QVERIFY2(rec.lines.filter(QStringLiteral("Search and contents: 5 pages.")).size() == 1,
             qPrintable(rec.lines.join(QLatin1Char('\n'))));
}

// The same two rows, with and without the link check, since both ways of reading must leave out
// the same pages.
void TestSearchIndex::indexReadsTextOnly_data() {
    roundTripsThroughACompile_data();
}

void TestSearchIndex::indexReadsTextOnly() {
    QFETCH(bool, withLinkCheck);
    // Random bytes under a page's name, a program's bytes with NULs, a page in UTF-16 with its mark and
    // a long log: the first two are left out, the third read, the fourth read up to its first 1 MB.
    QByteArray random(256 << 10, '\0');
    // A fixed start, so every run gets the same bytes.
    quint32 seed = 7;
    for (char& c : random) {
        // Unsigned arithmetic, so the product wraps around. The top byte is used because the low
        // bits of such a generator repeat after a short while.
        seed = seed * 1103515245u + 12345u;
        c = char(seed >> 24);
        if (c == '\0')
            c = 'x'; // no NUL: only the control characters give it away
    }
    QByteArray utf16("\xFF\xFE");
    // Low byte first, as the mark FF FE says.
    for (QChar c : QStringLiteral("<p>wideword in sixteen bits</p>"))
        utf16.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    // The repeated line has 19 characters, so the log is 1,140,000 long and "tailword" lies past
    // the first 1 MB, while "headword" is at the very start.
    const QByteArray log = "<pre>headword " + QByteArray("line of a long log ").repeated(60000) + "tailword</pre>";
    Recorder rec;
    LinkCheckRun check;
    const QByteArray page =
        compileFixture(withLinkCheck ? "text-checked" : "text", true, {}, rec,
                       {{QStringLiteral("/random.html"), random},
                        {QStringLiteral("/program.htm"), QByteArray("\x7F"
                                                                    "ELF\x02\x01\x01\0\0\0<p>zz</p>",
                                                                    17)},
                        {QStringLiteral("/wide.html"), utf16},
                        {QStringLiteral("/log.html"), log}},
                       withLinkCheck ? &check : nullptr);
    QCOMPARE(check.report.has_value(), withLinkCheck);
    const QString lines = rec.lines.join(u'\n');
    // Five fixture pages and four extra ones, less the two left out.
    QVERIFY2(rec.lines.contains(QStringLiteral("Search and contents: 7 pages.")), qPrintable(lines));
    QVERIFY2(rec.lines.contains(QStringLiteral("Search: left out of the index, as not text: /random.html and "
                                               "/program.htm.")),
             qPrintable(lines));
    QVERIFY2(rec.lines.contains(QStringLiteral("Search: the index takes the first 1 MB of text of /log.html only.")),
             qPrintable(lines));
    // The index's terms, each line giving the characters it shares with the line before in one digit.
    const qsizetype from = page.indexOf("id=\"quillary-index\">") + 20;
    // `from` stands just after the 20 characters that were searched for, so this is the script
    // element's content, cut into lines.
    const QList<QByteArray> lines2 = page.mid(from, page.indexOf("</script>", from) - from).split('\n');
    QSet<QByteArray> terms;
    // Carries the term from line to line: each is stored as a difference from the one before, so
    // the lines have to be read in order and none skipped.
    QByteArray previous;
    for (const QByteArray& line : lines2) {
        // An empty line has no first character to read the digit from.
        if (line.isEmpty())
            continue;
        // The digit's value is its place in this alphabet: "4" is 4, "A" is 10, and the last, "_",
        // is 63.
        const qsizetype shared =
            QByteArray("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-_").indexOf(line[0]);
        // The kept beginning plus what stands between the digit and the tab. After "lamp", a line
        // "4s" and a tab gives "lamps". What follows the tab is not needed here.
        previous = previous.left(shared) + line.mid(1, line.indexOf('\t') - 1);
        terms.insert(previous);
    }
    QVERIFY(terms.contains("wideword"));
    QVERIFY(terms.contains("headword"));
    QVERIFY(terms.contains("log"));
    // The text past the limit must not reach the index, though the page itself is indexed.
    QVERIFY(!terms.contains("tailword"));
    // The shift binds tighter than the comparison, so the limit is 200 KB. The random page alone
    // has 256 KB, and its bytes taken as words would swell the index.
    QVERIFY2(page.size() < 200 << 10, QByteArray::number(page.size()).constData());
}

void TestSearchIndex::authorsOwnPageWins() {
    Recorder rec;
    const QByteArray own("<html><body>The author's own search</body></html>");
    // The author's bytes come back unchanged: the compile puts nothing in their place and adds
    // nothing to them.
    QCOMPARE(compileFixture("own", true, own, rec), own);
    QCOMPARE(rec.lines.filter(QStringLiteral("Warning: the book has its own /quillary-search.html")).size(), 1);
}

void TestSearchIndex::noSearchLeavesItOut() {
    Recorder rec;
    QCOMPARE(compileFixture("plain", false, {}, rec), QByteArray());
    // With the search off, the compile must not report on it either.
    QVERIFY(rec.lines.filter(QStringLiteral("Search")).isEmpty());
}

// `first` is the page that must lead the results; the order of the others is left open here.
void TestSearchIndex::docSetRanking_data() {
    QTest::addColumn<QString>("set");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("first");
    // The directive's page, not its source listing or the change log, which say it more often.
    QTest::newRow("Sphinx toctree") << "sphinx"
                                    << "toctree"
                                    << "/usage/restructuredtext/directives.html";
    // The page that writes "f-string", not the one titled "string"; the change log after it.
    QTest::newRow("Python f-string") << "python"
                                     << "f-string"
                                     << "/reference/lexical_analysis.html";
    QTest::newRow("Python os.path") << "python"
                                    << "os.path"
                                    << "/library/os.path.html";
    // The same set has the page for os.path, whose name begins with the query; the shorter, exact
    // name must come first.
    QTest::newRow("Python os") << "python"
                               << "os"
                               << "/library/os.html";
    // The item named so, not the wider ones that name it over and over.
    QTest::newRow("Rust Range") << "rust"
                                << "Range"
                                << "/core/ops/struct.range.html";
    // Terms are stored in lower case, so "Vec" and "vec" are the same term in the index. What sets
    // this row apart from the next is the spelling of the query.
    QTest::newRow("Rust Vec") << "rust"
                              << "Vec"
                              << "/std/vec/struct.vec.html";
    // Written as the module writes its name, the module comes first.
    QTest::newRow("Rust vec") << "rust"
                              << "vec"
                              << "/std/vec/index.html";
    // Looked up as a joined name, which the index keeps whole beside its parts.
    QTest::newRow("Rust std::vec") << "rust"
                                   << "std::vec"
                                   << "/std/vec/index.html";
    QTest::newRow("mdBook tuple") << "mdbook"
                                  << "tuple"
                                  << "/ch03-02-data-types.html";
    QTest::newRow("Doxygen matrix") << "doxygen"
                                    << "matrix"
                                    << "/classEigen_1_1Matrix.html";
    QTest::newRow("DocBook apt-get") << "docbook"
                                     << "apt-get"
                                     << "/ch02.en.html";
}

void TestSearchIndex::docSetRanking() {
    QFETCH(QString, set);
    QFETCH(QString, query);
    QFETCH(QString, first);
    // Kept from row to row, so the rows of one set share a page that is built and loaded once.
    static std::map<QString, std::unique_ptr<SearchPageRunner>> runners;
    // A reference to the map's own entry, which is made empty on first use; filling `runner` below
    // fills the map.
    auto& runner = runners[set];
    if (!runner) {
        const QString file = m_dir.filePath(set + QStringLiteral("-search.html"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        // Only the search page is written, as the ranking comes from its index and needs none of
        // the pages themselves.
        out.write(docSetFiles(set).value(QString::fromLatin1(kSearchBookPath)));
        out.close();
        runner = std::make_unique<SearchPageRunner>(file);
        QVERIFY(runner->ready());
    }
    const QStringList found = runner->query(query);
    QVERIFY2(!found.isEmpty() && found.first() == first, qPrintable(found.join(QLatin1Char(' '))));
    // Source listings and change logs come after every page they describe.
    const QRegularExpression supplementary(QStringLiteral("_modules|/src/|changes|whatsnew"));
    const qsizetype listing = found.indexOf(supplementary);
    if (listing >= 0)
        for (qsizetype i = listing; i < found.size(); ++i)
            QVERIFY2(found[i].contains(supplementary), qPrintable(found.join(QLatin1Char(' '))));
}

void TestSearchIndex::themeChromeIsLeftOut_data() {
    QTest::addColumn<QByteArray>("html");
    // One row for each page of all the sets, named by its book path.
    for (const docsets::DocPage& page : docsets::kDocPages)
        QTest::newRow(page.path) << QByteArray(page.html);
}

void TestSearchIndex::themeChromeIsLeftOut() {
    QFETCH(QByteArray, html);
    const PageText page = extractPageText(html);
    // Checked first, because a page read as empty would pass the search for theme words below
    // without proving anything.
    QVERIFY(!page.text.isEmpty());
    // The headings are checked as well as the text because they are kept separately and feed the
    // contents list.
    QStringList read{page.text};
    for (const PageText::Heading& heading : page.headings)
        read << heading.text;
    for (const QString& text : read)
        for (const char* word : docsets::kChromeWords)
            QVERIFY2(!text.contains(QString::fromUtf8(word)), qPrintable(QString::fromUtf8(word) + u'|' + text));
}

void TestSearchIndex::snippetsSkipThemeChrome_data() {
    QTest::addColumn<QString>("set");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("phrase");       // what the first result's snippet shows
    QTest::addColumn<QStringList>("contents"); // the headings the contents lists under that page
    // The phrase runs from a paragraph through a heading into the next block, so it also shows
    // that nothing of the theme is left between them.
    QTest::newRow("Sphinx") << "sphinx"
                            << "toctree"
                            << "is a generic block of explicit markup. Table of contents .. toctree::"
                            << QStringList{"Table of contents"};
    QTest::newRow("rustdoc") << "rust"
                             << "Range"
                             << "Struct core::ops :: Range A (half-open) range"
                             << QStringList{"Struct core::ops :: Range", "Implementations"};
    QTest::newRow("mdBook") << "mdbook"
                            << "tuple"
                            << "Every value in Rust" << QStringList{"The Tuple Type"};
    QTest::newRow("Doxygen") << "doxygen"
                             << "matrix"
                             << "Class Template Reference The matrix class" << QStringList{};
    QTest::newRow("DocBook") << "docbook"
                             << "aptitude"
                             << "Chapter 2. Debian package management Aptitude" << QStringList{};
}

void TestSearchIndex::snippetsSkipThemeChrome() {
    QFETCH(QString, set);
    QFETCH(QString, query);
    QFETCH(QString, phrase);
    QFETCH(QStringList, contents);
    // The pages are served along with the search page because the snippets are taken from them.
    FileServer server(docSetFiles(set));
    SearchPageRunner runner(server.url(QString::fromLatin1(kSearchBookPath)));
    QVERIFY(runner.ready());
    // Read as plain text, so that the marks around matches do not break up the phrase looked for.
    const QString shown = runner
                              .run(QStringLiteral("(window.quillarySearch('%1'),window.quillarySnippets).then(()=>"
                                                  "document.querySelector('#results .snip').textContent)")
                                       .arg(query))
                              .toString();
    QVERIFY2(shown.contains(phrase), qPrintable(shown));
    for (const char* word : docsets::kChromeWords)
        QVERIFY2(!shown.contains(QString::fromUtf8(word)), qPrintable(QString::fromUtf8(word) + u'|' + shown));
    // The contents lists the page's own headings, none of the theme's, and no "¶".
    const QString first = runner.query(query).value(0);
    // Finds the entry of the outermost list whose own link is the first result, and gives the
    // texts of the links nested under it, in order. A page without further headings gives an empty
    // list, which run() takes as an answer and the Doxygen and DocBook rows expect.
    const QStringList listed =
        runner
            .run(QStringLiteral("(window.quillaryContents(),Array.from(document.querySelectorAll('#contents > li'))"
                                ".filter(li=>li.firstChild.getAttribute('href')==='%1')"
                                ".flatMap(li=>Array.from(li.querySelectorAll(':scope ol a')).map(a=>a.textContent)))")
                     .arg(first))
            .toStringList();
    QCOMPARE(listed, contents);
}

// Makes the QApplication that the web engine and its view need before any test object exists.
QTEST_MAIN(TestSearchIndex)
#include "test_search_index.moc"
