// The author's loop, side by side: from saving a page to the page repainted, on a 4,000-file folder,
// for `quillary preview` (in a browser view, and in the book's own window where a display exists) beside
// `mkdocs serve` (Debian's mkdocs) on the same pages written as Markdown; then an idle preview's memory
// and processor time on a folder of 20,000 folders, beside a bare `python3 -m http.server`.
//   bench_preview QUILLARY [SAVES]     (QUILLARY: the shipped file; quillary-preview lies beside it)
// Each page carries a beacon: two animation frames after it has loaded (the page painted), it asks the
// bench's own listener for "/painted?MARK", which stamps the time. The first such request after a save
// with a new mark ends that save's measurement.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include <unistd.h>

namespace {

constexpr int kFolders = 40;
constexpr int kPagesPerFolder = 100; // 4,000 pages
constexpr int kIdleFolders = 20000;

QString g_beacon;

// Runs the event loop until `done` holds or `ms` have passed. (QTest::qWaitFor sleeps between its turns,
// which slows every step of a browser view living in this process.)
bool waitUntil(const std::function<bool()>& done, int ms) {
    QEventLoop loop;
    QTimer check;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done() || clock.elapsed() > ms)
            loop.quit();
    });
    check.start(2);
    if (!done())
        loop.exec();
    return done();
}

void pause(int ms) {
    waitUntil([] { return false; }, ms);
}

QByteArray beaconScript(const QByteArray& mark) {
    return "<script>requestAnimationFrame(function(){requestAnimationFrame(function(){new Image().src='" +
           g_beacon.toUtf8() + "/painted?" + mark + "&t='+Date.now();});});</script>";
}

void write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}

QByteArray words(int seed) {
    QByteArray text;
    for (int i = 0; i < 60; ++i)
        text += "word" + QByteArray::number((seed * 31 + i) % 997) + ' ';
    return text;
}

// The beacon's listener: the mark of every /painted request, when it came.
struct Beacon {
    QTcpServer server;
    QElapsedTimer clock;
    QByteArray lastMark;
    qint64 lastAt = -1;
    Beacon() {
        server.listen(QHostAddress::LocalHost);
        g_beacon = QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort());
        clock.start();
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            QTcpSocket* s = server.nextPendingConnection();
            QObject::connect(s, &QTcpSocket::readyRead, [this, s] {
                const QByteArray request = s->readAll();
                const qsizetype at = request.indexOf("/painted?");
                if (at >= 0) {
                    lastMark = request.mid(at + 9, request.indexOf('&', at) - at - 9);
                    lastAt = clock.elapsed();
                }
                s->write("HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n");
                s->disconnectFromHost();
            });
        });
    }
};

struct Figures {
    QString what;
    std::vector<qint64> ms;
};

void print(const Figures& f) {
    std::vector<qint64> v = f.ms;
    if (v.empty()) {
        std::printf("%-44s  no repaint seen\n", qPrintable(f.what));
        return;
    }
    std::sort(v.begin(), v.end());
    std::printf("%-44s  median %5lld ms  worst %5lld ms  (%zu saves)\n", qPrintable(f.what),
                static_cast<long long>(v[v.size() / 2]), static_cast<long long>(v.back()), v.size());
    std::fflush(stdout);
}

// Saves `page` `saves` times through `save(mark)` and waits for each mark's repaint.
Figures measure(const QString& what, Beacon& beacon, int saves, const std::function<void(const QByteArray&)>& save) {
    Figures f{what, {}};
    for (int i = 0; i < saves; ++i) {
        const QByteArray mark = "m" + QByteArray::number(i) + "x" + QByteArray::number(beacon.clock.elapsed());
        pause(300 + (i * 37) % 100); // between an author's saves, at no fixed step from the page's asking
        const qint64 savedAt = beacon.clock.elapsed();
        save(mark);
        if (waitUntil([&] { return beacon.lastMark == mark; }, 60000))
            f.ms.push_back(beacon.lastAt - savedAt);
    }
    return f;
}

QByteArray page(int folder, int n, const QByteArray& mark) {
    return "<!DOCTYPE html><html><head><title>Page</title><link rel=\"stylesheet\" "
           "href=\"/style.css\"></head><body><h1>"
           "Page " +
           QByteArray::number(folder) + "/" + QByteArray::number(n) + "</h1><p>" + words(folder * 1000 + n) +
           "</p><p id=\"m\">" + mark + "</p>" + beaconScript(mark) + "</body></html>\n";
}

bool waitForServer(quint16 port, int ms) {
    return waitUntil(
        [&] {
            QTcpSocket s;
            s.connectToHost(QStringLiteral("127.0.0.1"), port);
            return s.waitForConnected(100);
        },
        ms);
}

// Resident memory (kB) and processor time (ms) of a process.
std::pair<long, long> usage(qint64 pid) {
    long rss = 0;
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                rss = line.mid(6).trimmed().split(' ').first().toLong();
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    long ticks = 0;
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        ticks = fields.value(11).toLong() + fields.value(12).toLong();
    }
    return {rss, ticks * 1000 / sysconf(_SC_CLK_TCK)};
}

void idleLine(const QString& what, QProcess& process) {
    const auto before = usage(process.processId());
    pause(10000);
    const auto after = usage(process.processId());
    std::printf("%-44s  %6ld kB resident, %4ld ms processor time in 10 s\n", qPrintable(what), after.first,
                after.second - before.second);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_preview QUILLARY [SAVES]\n");
        return 2;
    }
    const QString quillary = QString::fromLocal8Bit(argv[1]);
    const int saves = argc > 2 ? std::atoi(argv[2]) : 20;
    Beacon beacon;
    QTemporaryDir dir;
    const QString site = dir.filePath(QStringLiteral("site"));
    const QString docs = dir.filePath(QStringLiteral("mk/docs"));
    for (int folder = 0; folder < kFolders; ++folder)
        for (int n = 0; n < kPagesPerFolder; ++n) {
            const QString name = QStringLiteral("part%1/page%2").arg(folder).arg(n);
            write(site + u'/' + name + QStringLiteral(".html"), page(folder, n, "start"));
            write(docs + u'/' + name + QStringLiteral(".md"), "# Page\n\n" + words(folder * 1000 + n) +
                                                                  "\n\n<p id=\"m\">start</p>\n" +
                                                                  beaconScript("start") + "\n");
        }
    write(site + QStringLiteral("/style.css"), "body { font-family: sans-serif }");
    write(site + QStringLiteral("/index.html"), page(0, 0, "index"));
    std::printf("Save -> page repainted, %d files, %d saves each:\n", kFolders * kPagesPerFolder + 2, saves);

    // The preview serving alone (no display for it), its page in a browser view of this process.
    const quint16 port = 18931;
    QProcess preview;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    preview.setProcessEnvironment(env);
    preview.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    preview.start(quillary, {QStringLiteral("preview"), site, QStringLiteral("--port"), QString::number(port)});
    if (!waitForServer(port, 30000)) {
        std::fprintf(stderr, "the preview did not start\n");
        return 1;
    }
    const QString target = site + QStringLiteral("/part7/page42.html");
    {
        QWebEngineView view;
        view.resize(1024, 768);
        view.show();
        view.load(QUrl(QStringLiteral("http://127.0.0.1:%1/part7/page42.html").arg(port)));
        if (!waitUntil([&] { return beacon.lastMark == "start"; }, 20000))
            std::fprintf(stderr, "the preview's page did not show\n");
        bool seen = false;
        view.page()->runJavaScript(QStringLiteral("document.visibilityState"), [&](const QVariant& v) {
            std::printf("(the browser view's page is %s)\n", qPrintable(v.toString()));
            seen = true;
        });
        (void)waitUntil([&] { return seen; }, 5000);
        qint64 savedAt = 0;
        if (qEnvironmentVariableIsSet("BENCH_PREVIEW_STEPS")) {
            QObject::connect(view.page(), &QWebEnginePage::loadStarted, [&] {
                std::printf("  load started %lld ms after the save\n",
                            static_cast<long long>(beacon.clock.elapsed() - savedAt));
            });
            QObject::connect(view.page(), &QWebEnginePage::loadFinished, [&] {
                std::printf("  load finished %lld ms after the save\n",
                            static_cast<long long>(beacon.clock.elapsed() - savedAt));
            });
        }
        print(measure(QStringLiteral("quillary preview, browser view"), beacon, saves, [&](const QByteArray& mark) {
            savedAt = beacon.clock.elapsed();
            write(target, page(7, 42, mark));
        }));
        view.close();
    }
    preview.terminate();
    preview.waitForFinished(5000);

    // The book's own window, where a display exists (run under xvfb-run for it).
    if (!qEnvironmentVariableIsEmpty("DISPLAY")) {
        QProcess withWindow;
        withWindow.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        withWindow.start(quillary, {QStringLiteral("preview"), site, QStringLiteral("--port"), QString::number(port),
                                    QStringLiteral("--start"), target});
        beacon.lastMark.clear();
        if (waitForServer(port, 30000) && waitUntil([&] { return !beacon.lastMark.isEmpty(); }, 60000))
            print(measure(QStringLiteral("quillary preview, the book's own window"), beacon, saves,
                          [&](const QByteArray& mark) { write(target, page(7, 42, mark)); }));
        else
            std::printf("%-44s  the window did not show the page\n", "quillary preview, the book's own window");
        withWindow.terminate();
        withWindow.waitForFinished(10000);
    }

    if (qEnvironmentVariableIsSet("BENCH_PREVIEW_ONLY"))
        return 0;
    // mkdocs serve on the same pages as Markdown, where Debian's mkdocs is installed (BENCH_NO_MKDOCS: not).
    const QString mkdocs = qEnvironmentVariableIsSet("BENCH_NO_MKDOCS")
                               ? QString()
                               : QStandardPaths::findExecutable(QStringLiteral("mkdocs"));
    if (!mkdocs.isEmpty()) {
        write(dir.filePath(QStringLiteral("mk/mkdocs.yml")), "site_name: Bench\nuse_directory_urls: false\n");
        for (const bool dirty : {true, false}) {
            QProcess serve;
            serve.setWorkingDirectory(dir.filePath(QStringLiteral("mk")));
            serve.setProcessChannelMode(QProcess::MergedChannels);
            QStringList args{QStringLiteral("serve"), QStringLiteral("-a"), QStringLiteral("127.0.0.1:18932")};
            if (dirty)
                args << QStringLiteral("--dirtyreload");
            serve.start(mkdocs, args);
            if (!waitForServer(18932, 600000)) {
                std::printf("mkdocs serve did not start\n");
                continue;
            }
            QWebEngineView view;
            view.resize(1024, 768);
            view.show();
            beacon.lastMark.clear();
            view.load(QUrl(QStringLiteral("http://127.0.0.1:18932/part7/page42.html")));
            if (!waitUntil([&] { return beacon.lastMark == "start"; }, 60000))
                std::fprintf(stderr, "mkdocs' page did not show\n");
            const QString md = docs + QStringLiteral("/part7/page42.md");
            print(measure(dirty ? QStringLiteral("mkdocs serve --dirtyreload, browser view")
                                : QStringLiteral("mkdocs serve (a whole rebuild), browser view"),
                          beacon, dirty ? saves : std::min(saves, 5), [&](const QByteArray& mark) {
                              write(md, "# Page\n\n" + words(7042) + "\n\n<p id=\"m\">" + mark + "</p>\n" +
                                            beaconScript(mark) + "\n");
                          }));
            serve.terminate();
            serve.waitForFinished(10000);
        }
    } else {
        std::printf("mkdocs is not installed (apt-get install mkdocs): no comparison\n");
    }

    // Idle: a folder of 20,000 folders, one page each.
    const QString wide = dir.filePath(QStringLiteral("wide"));
    for (int i = 0; i < kIdleFolders; ++i)
        write(wide + QStringLiteral("/f%1/g%2/index.html").arg(i / 100).arg(i), page(i, 0, "idle"));
    std::printf("\nIdle, %d folders (%d watched by the preview):\n", kIdleFolders + kIdleFolders / 100 + 1,
                kIdleFolders + kIdleFolders / 100 + 1);
    QProcess idle;
    idle.setProcessEnvironment(env);
    idle.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    idle.start(quillary, {QStringLiteral("preview"), wide, QStringLiteral("--port"), QString::number(port),
                          QStringLiteral("--no-link-check")});
    if (waitForServer(port, 120000)) {
        pause(5000); // the search page is built in the background first
        idleLine(QStringLiteral("quillary preview, no page open"), idle);
        QWebEngineView view;
        view.resize(800, 600);
        view.show(); // a page in the background would ask only once a second
        view.load(QUrl(QStringLiteral("http://127.0.0.1:%1/f0/g0/index.html").arg(port)));
        pause(2000);
        idleLine(QStringLiteral("quillary preview, one page open (its polls)"), idle);
    }
    idle.terminate();
    idle.waitForFinished(5000);
    QProcess bare;
    bare.setWorkingDirectory(wide);
    bare.start(QStringLiteral("python3"), {QStringLiteral("-m"), QStringLiteral("http.server"), QStringLiteral("18933"),
                                           QStringLiteral("--bind"), QStringLiteral("127.0.0.1")});
    if (waitForServer(18933, 10000))
        idleLine(QStringLiteral("python3 -m http.server (no watch, no reload)"), bare);
    bare.terminate();
    bare.waitForFinished(5000);
    return 0;
}
