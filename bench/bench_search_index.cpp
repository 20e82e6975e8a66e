// The book's search on a real documentation set: index size against the pages' text, the time to read
// the pages and build it, and the time from a query to its results painted in a real browser engine.
// Usage: bench_search_index FOLDER [BOOK] (every .html/.htm page under FOLDER, as a compile would take
// them; BOOK, built from FOLDER with the search, serves the search page and its pages as the book's
// window reads them). FOLDER may be a search page kept by an earlier run (SEARCH_PAGE=FILE) instead.
#include "creator/search/search_index.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <algorithm>
#include <cstdio>

using namespace quillary;

// Reads every page under `source` as a compile does, builds the search page and says what it cost.
static QByteArray buildSearchPage(const QString& source) {
    const QString folder = QDir(source).absolutePath();
    QStringList files;
    for (QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString file = it.next();
        if (isIndexedPage(file))
            files << file;
    }
    files.sort();

    QElapsedTimer timer;
    timer.start();
    SearchIndexBuilder builder;
    qint64 htmlBytes = 0;
    qint64 extractNs = 0, addNs = 0;
    for (const QString& file : files) {
        QFile page(file);
        if (!page.open(QIODevice::ReadOnly))
            continue;
        const QByteArray html = page.readAll();
        htmlBytes += html.size();
        QElapsedTimer step;
        step.start();
        const PageText text = extractPageText(html);
        extractNs += step.nsecsElapsed();
        step.restart();
        builder.addPage(QLatin1Char('/') + QDir(folder).relativeFilePath(file).toLower(), text);
        addNs += step.nsecsElapsed();
    }
    const QByteArray searchPage = builder.page();
    const qint64 buildMs = timer.elapsed();
    // SEARCH_PAGE=FILE keeps the search page, to look at it or to load it in another engine.
    if (!qEnvironmentVariableIsEmpty("SEARCH_PAGE")) {
        QFile kept(qEnvironmentVariable("SEARCH_PAGE"));
        if (!kept.open(QIODevice::WriteOnly) || kept.write(searchPage) != searchPage.size())
            std::fprintf(stderr, "bench_search_index: cannot write SEARCH_PAGE\n");
    }
    const qint64 indexBytes = builder.index().size();
    // The pages' text as UTF-8 bytes is near enough its characters for these (mostly English) pages.
    const qint64 textChars = builder.textChars();
    std::printf("pages                 %d (%.1f MB of HTML)\n", builder.pageCount(), htmlBytes / 1048576.0);
    std::printf("visible text          %lld characters\n", static_cast<long long>(textChars));
    std::printf("index                 %lld bytes = %.1f %% of the text (goal: at most 15 %%)\n",
                static_cast<long long>(indexBytes), 100.0 * indexBytes / std::max<qint64>(1, textChars));
    std::printf("whole search page     %lld bytes (index, contents, titles, script) = %.1f %% of the text\n",
                static_cast<long long>(searchPage.size()), 100.0 * searchPage.size() / std::max<qint64>(1, textChars));
    std::printf("read + index          %lld ms (pages read by the parser %lld ms, their words indexed %lld ms)\n",
                static_cast<long long>(buildMs), static_cast<long long>(extractNs / 1000000),
                static_cast<long long>(addNs / 1000000));

    return searchPage;
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_search_index FOLDER|SEARCH_PAGE.html [BOOK]\n");
        return 2;
    }
    // A search page kept before (SEARCH_PAGE below) is loaded as it is: the same book's queries timed
    // again without reading its pages again.
    const QString source = QString::fromLocal8Bit(argv[1]);
    QByteArray searchPage;
    if (QFileInfo(source).isFile()) {
        QFile kept(source);
        if (!kept.open(QIODevice::ReadOnly))
            return 1;
        searchPage = kept.readAll();
        std::printf("search page           %lld bytes, kept from an earlier run\n",
                    static_cast<long long>(searchPage.size()));
    } else {
        searchPage = buildSearchPage(source);
    }

    // A view that is shown: a page nobody sees paints no frames. As wide as the book's search panel.
    QWebEngineView view;
    QWebEnginePage& page = *view.page();
    view.resize(360, 700);
    view.show();
    // From a book served by its own server, the results' snippets are read from its pages as in the
    // book's window; from a file alone, the search page finds no pages and shows no snippets.
    QTemporaryDir dir;
    QProcess book;
    QUrl address;
    if (argc > 2) {
        book.start(QString::fromLocal8Bit(argv[2]), {QStringLiteral("--serve")});
        if (!book.waitForReadyRead(30000))
            return 1;
        const QUrl start(QString::fromUtf8(book.readLine().trimmed()));
        address = start.resolved(QUrl(QStringLiteral("/quillary-search.html?panel")));
    } else {
        const QString pageFile = dir.filePath(QStringLiteral("quillary-search.html"));
        QFile out(pageFile);
        if (!out.open(QIODevice::WriteOnly) || out.write(searchPage) != searchPage.size())
            return 1;
        out.close();
        address = QUrl::fromLocalFile(pageFile);
    }
    bool loaded = false;
    QObject::connect(&page, &QWebEnginePage::loadFinished, [&](bool ok) { loaded = ok; });
    QElapsedTimer timer;
    timer.start();
    page.load(address);
    if (!QTest::qWaitFor([&] { return loaded; }, 60000))
        return 1;
    std::printf("search page loaded    %lld ms (%s)\n", static_cast<long long>(timer.elapsed()),
                argc > 2 ? "from the book's server" : "from a file: no snippets");
    // The page's own part of that, from the start of its navigation: its bytes read and parsed and its
    // script run (the engine's start-up before is not the page's). Mostly the reading of a large page.
    QVariant ready;
    page.runJavaScript(QStringLiteral("performance.getEntriesByType('navigation')[0].domContentLoadedEventEnd"),
                       [&](const QVariant& v) { ready = v; });
    if (!QTest::qWaitFor([&] { return ready.isValid(); }, 60000))
        return 1;
    std::printf("page ready            %.0f ms after its navigation began (read, parsed, its script run)\n",
                ready.toDouble());

    // Each query typed a character at a time, as a reader types it: for every keystroke, the time from
    // the input to the results painted (the first animation frame after it; the frame is asked for
    // before the input, so that its task runs before any the page queues) and to their snippets
    // painted (the frame after the page says they are in). A query counts with its slowest keystroke.
    // QUERIES (comma-separated) replaces the CMake manual's.
    QStringList queries = {QStringLiteral("property"),      QStringLiteral("target_link_libraries"),
                           QStringLiteral("find"),          QStringLiteral("compiler flags"),
                           QStringLiteral("gen"),           QStringLiteral("install export"),
                           QStringLiteral("xylophone"),     QStringLiteral("c"),
                           QStringLiteral("cmake_minimum"), QStringLiteral("test")};
    if (!qEnvironmentVariableIsEmpty("QUERIES"))
        queries = qEnvironmentVariable("QUERIES").split(QLatin1Char(','), Qt::SkipEmptyParts);

    // The very first query after the page has loaded, whole (the index's first reading included), as
    // the page itself times it.
    QVariant firstTime;
    page.runJavaScript(QStringLiteral("window.quillarySearch(%1)").arg(QStringLiteral("'") + queries.first() + u'\''),
                       [&](const QVariant& v) { firstTime = v; });
    if (!QTest::qWaitFor([&] { return firstTime.isValid(); }, 60000))
        return 1;
    std::printf("first query           %.1f ms for \"%s\" (goal: at most 50 ms)\n", firstTime.toDouble(),
                qPrintable(queries.first()));
    // All rounds run inside the page; the program asks once at the end. The first round reads every
    // page it shows for the first time; the others find them read.
    QString list;
    for (const QString& query : queries)
        list += QLatin1Char('\'') + query + QStringLiteral("',");
    // Besides, the page's own time for each keystroke from the second letter on (one letter is no query):
    // window.quillarySearchTime, the query answered and its first results laid in, no frame waited for.
    page.runJavaScript(QStringLiteral("window.benchResults=null;(async function(){const out=[],work=[];"
                                      "const input=document.getElementById('q');"
                                      "const frame=()=>new Promise(r=>requestAnimationFrame(()=>setTimeout(r,0)));"
                                      "for(let round=0;round<3;round++)for(const q of [%1]){let list=0,full=0;"
                                      "for(let n=1;n<=q.length;n++){const t=performance.now();const painted=frame();"
                                      "input.value=q.slice(0,n);input.dispatchEvent(new Event('input'));"
                                      "if(n>1)work.push([window.quillarySearchTime,round+' '+q.slice(0,n)]);"
                                      "await painted;const a=performance.now()-t;"
                                      "await window.quillarySnippets;await frame();const b=performance.now()-t;"
                                      "list=Math.max(list,a);full=Math.max(full,b);}"
                                      "out.push([round,q,list,full,document.querySelectorAll('#results li').length]);}"
                                      "window.benchResults={rows:out,work};})()")
                           .arg(list));
    // Asked now and then only, from an event loop that never sleeps: the page's work goes through this
    // thread too (its fetches, its frames).
    QVariant results;
    QEventLoop waiting;
    QTimer ask;
    QObject::connect(&ask, &QTimer::timeout, [&] {
        page.runJavaScript(QStringLiteral("window.benchResults"), [&](const QVariant& v) {
            if (v.isValid() && !v.isNull()) {
                results = v;
                waiting.quit();
            }
        });
    });
    ask.start(500);
    QTimer::singleShot(180000, &waiting, &QEventLoop::quit);
    waiting.exec();
    const bool answered = results.isValid();
    book.kill();
    book.waitForFinished();
    if (!answered) {
        std::fprintf(stderr, "no answer from the search page\n");
        return 1;
    }
    std::vector<double> first, warm, firstFull, warmFull;
    std::vector<std::pair<double, QString>> work; // time, then the round and the text typed so far
    for (const QVariant& key : results.toMap().value(QStringLiteral("work")).toList())
        work.emplace_back(key.toList().value(0).toDouble(), key.toList().value(1).toString());
    for (const QVariant& row : results.toMap().value(QStringLiteral("rows")).toList()) {
        const QVariantList r = row.toList();
        const bool cold = r[0].toInt() == 0;
        (cold ? first : warm).push_back(r[2].toDouble());
        (cold ? firstFull : warmFull).push_back(r[3].toDouble());
        if (r[0].toInt() != 1)
            std::printf("%s %-22s %6.1f ms to results painted, %6.1f ms with snippets, %d results shown\n",
                        cold ? "first" : "again", qPrintable(r[1].toString()), r[2].toDouble(), r[3].toDouble(),
                        r[4].toInt());
    }
    auto summary = [](const char* label, std::vector<double> times) {
        std::sort(times.begin(), times.end());
        std::printf("%-34s median %5.1f ms, slowest %5.1f ms (goal: at most 50 ms)\n", label, times[times.size() / 2],
                    times.back());
    };
    summary("results painted, first round:", first);
    summary("results painted, later rounds:", warm);
    summary("with snippets, first round:", firstFull);
    summary("with snippets, later rounds:", warmFull);
    std::sort(work.begin(), work.end());
    std::printf("%-34s median %5.1f ms, 90 %% within %5.1f ms, slowest %5.1f ms (round %s) of %zu\n",
                "the page's work per keystroke:", work[work.size() / 2].first, work[work.size() * 9 / 10].first,
                work.back().first, qPrintable(work.back().second), work.size());
    return 0;
}
