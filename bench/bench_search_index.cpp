// The book's search on a real documentation set: index size against the pages' text, the time to read
// the pages and build it, and the time from a query to its results painted in a real browser engine.
// Usage: bench_search_index FOLDER (every .html/.htm page under it, as a compile would take them).
#include "creator/search_index.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <algorithm>
#include <cstdio>

using namespace quillary;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_search_index FOLDER\n");
        return 2;
    }
    const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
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

    QTemporaryDir dir;
    const QString pageFile = dir.filePath(QStringLiteral("quillary-search.html"));
    QFile out(pageFile);
    if (!out.open(QIODevice::WriteOnly) || out.write(searchPage) != searchPage.size())
        return 1;
    out.close();
    // A view that is shown: a page nobody sees paints no frames.
    QWebEngineView view;
    QWebEnginePage& page = *view.page();
    view.resize(360, 700);
    view.show();
    bool loaded = false;
    QObject::connect(&page, &QWebEnginePage::loadFinished, [&](bool ok) { loaded = ok; });
    timer.restart();
    page.load(QUrl::fromLocalFile(pageFile));
    if (!QTest::qWaitFor([&] { return loaded; }, 60000))
        return 1;
    std::printf("search page loaded    %lld ms\n", static_cast<long long>(timer.elapsed()));

    // From the query to the results painted: the next animation frame after the results are in the page.
    const QStringList queries = {QStringLiteral("property"),     QStringLiteral("target_link_libraries"),
                                 QStringLiteral("find"),         QStringLiteral("compiler flags"),
                                 QStringLiteral("gen"),          QStringLiteral("install export"),
                                 QStringLiteral("xylophone"),    QStringLiteral("c"),
                                 QStringLiteral("cmake_minimum"), QStringLiteral("test")};
    // All rounds run inside the page, one query after the other painted; the program asks once at the end.
    QString list;
    for (const QString& query : queries)
        list += QLatin1Char('\'') + query + QStringLiteral("',");
    page.runJavaScript(QStringLiteral("window.benchResults=null;(async function(){const out=[];"
                                      "for(let round=0;round<3;round++)for(const q of [%1]){const t=performance.now();"
                                      "window.quillarySearch(q);await new Promise(r=>requestAnimationFrame(()=>"
                                      "setTimeout(r,0)));out.push([round,q,performance.now()-t,"
                                      "document.querySelectorAll('#results li').length]);}"
                                      "window.benchResults=out;})()")
                           .arg(list));
    QVariant results;
    bool pending = false;
    const bool answered = QTest::qWaitFor(
        [&] {
            if (!pending) {
                pending = true;
                page.runJavaScript(QStringLiteral("window.benchResults"), [&](const QVariant& v) {
                    pending = false;
                    if (v.isValid() && !v.isNull())
                        results = v;
                });
            }
            return results.isValid();
        },
        60000);
    if (!answered) {
        std::fprintf(stderr, "no answer from the search page\n");
        return 1;
    }
    std::vector<double> times;
    for (const QVariant& row : results.toList()) {
        const QVariantList r = row.toList();
        if (r[0].toInt() == 0)
            continue; // the first round warms the engine's compiler up
        times.push_back(r[2].toDouble());
        if (r[0].toInt() == 2)
            std::printf("query %-22s %6.1f ms to painted, %d results shown\n", qPrintable(r[1].toString()),
                        r[2].toDouble(), r[3].toInt());
    }
    std::sort(times.begin(), times.end());
    std::printf("painted: median %.1f ms, slowest %.1f ms (goal: at most 50 ms)\n", times[times.size() / 2],
                times.back());
    return 0;
}
