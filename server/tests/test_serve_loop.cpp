// Serving without a window, in process: the loop the launcher runs for serve mode and for the reader's
// browser. It serves, ends on a stop signal, and ends by itself after a quiet spell when asked to.
#include "test_content_server_book.h"

#include "server/serve_mode.h"
#include "server/stop_signals.h"

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>
#include <future>
#include <mutex>
#include <thread>
#include <unistd.h>

using namespace testbook;
using namespace std::chrono_literals;
namespace server = quillary::server;

namespace {

// Standard output of the process, caught in a file while a loop runs.
class CapturedOutput {
public:
    explicit CapturedOutput(const QString& file) : m_file(file) {
        std::fflush(stdout);
        m_saved = ::dup(STDOUT_FILENO);
        std::FILE* target = std::fopen(file.toLocal8Bit().constData(), "w");
        ::dup2(::fileno(target), STDOUT_FILENO);
        std::fclose(target);
    }
    ~CapturedOutput() { restore(); }
    QByteArray restore() {
        if (m_saved >= 0) {
            std::fflush(stdout);
            ::dup2(m_saved, STDOUT_FILENO);
            ::close(m_saved);
            m_saved = -1;
        }
        QFile file(m_file);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    QString m_file;
    int m_saved = -1;
};

// A handler of the program's own, which the stop signals must leave alone until they are started.
extern "C" void ownHangUpHandler(int) {}

using Handler = void (*)(int);

Handler hangUpHandler() {
    struct sigaction now {};
    ::sigaction(SIGHUP, nullptr, &now);
    return now.sa_handler;
}

} // namespace

class TestServeLoop : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void endsAfterAQuietSpell();
    void endsOnAStopSignal_data();
    void endsOnAStopSignal();
    void refusesABookItCannotServe();
    void stopSignalsAreTakenOnlyFromStart();

private:
    // Runs the loop on another thread; waits for the start address.
    std::future<int> serve(server::ServeOptions options, quint16& port);

    QTemporaryDir m_dir;
    QString m_book;
    std::vector<BookFile> m_files;
};

void TestServeLoop::initTestCase() {
    QVERIFY(m_dir.isValid());
    m_files = {{"/index.html", "<html><body>Hello</body></html>\n"}, {"/big.bin", noise(3000000, 4)}};
    m_book = m_dir.filePath("book.exe");
    QVERIFY(writeBook(m_book, QByteArray(380000, '\0'), m_files, "/index.html"));
}

std::future<int> TestServeLoop::serve(server::ServeOptions options, quint16& port) {
    auto address = std::make_shared<std::promise<std::string>>();
    options.bookFile = m_book.toStdString();
    options.announce = [address](const std::string& start) { address->set_value(start); };
    std::future<std::string> announced = address->get_future();
    std::future<int> result = std::async(std::launch::async, [options] { return server::runServeMode(options); });
    if (announced.wait_for(10s) == std::future_status::ready) {
        const std::string start = announced.get();
        port = static_cast<quint16>(std::stoi(start.substr(std::string("http://127.0.0.1:").size(), 5)));
        if (start != "http://127.0.0.1:" + std::to_string(port) + "/index.html")
            port = 0;
    }
    return result;
}

// The reader's browser may never come back: the loop ends once no connection has been open for the
// quiet limit, says so, and a request in the meantime starts the count again.
void TestServeLoop::endsAfterAQuietSpell() {
    CapturedOutput output(m_dir.filePath("quiet.out"));
    std::atomic<int> seconds{0};
    server::ServeOptions options;
    options.quietLimit = 2s;
    options.everySecond = [&] { ++seconds; };
    quint16 port = 0;
    std::future<int> result = serve(options, port);
    QVERIFY(port != 0);
    // Served while running, a large file too.
    QCOMPARE(bodyOf(fetchBlocking(port, get("/index.html", port))), m_files[0].bytes);
    // Half way to the limit by the loop's own count.
    QTRY_VERIFY_WITH_TIMEOUT(seconds >= 1, 5000);
    QVERIFY(bodyOf(fetchBlocking(port, get("/big.bin", port))) == m_files[1].bytes);
    QCOMPARE(result.wait_for(1s), std::future_status::timeout); // the request started the count again
    QCOMPARE(result.wait_for(10s), std::future_status::ready);
    QCOMPARE(result.get(), 0);
    QVERIFY(seconds >= 2);
    const QByteArray said = output.restore();
    QVERIFY2(said.contains("No page of this eBook was asked for in 2 seconds, so it has closed."), said.constData());
}

void TestServeLoop::endsOnAStopSignal_data() {
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void TestServeLoop::endsOnAStopSignal() {
    QFETCH(int, signalNumber);
    quint16 port = 0;
    std::future<int> result = serve({}, port);
    QVERIFY(port != 0);
    QCOMPARE(bodyOf(fetchBlocking(port, get("/index.html", port))), m_files[0].bytes);
    QCOMPARE(::kill(::getpid(), signalNumber), 0);
    QCOMPARE(result.wait_for(10s), std::future_status::ready);
    QCOMPARE(result.get(), 0);
}

void TestServeLoop::refusesABookItCannotServe() {
    const QString bare = m_dir.filePath("bare.exe");
    QVERIFY(writeBook(bare, QByteArray(380000, '\0'), {}, "/index.html"));
    server::ServeOptions options;
    options.bookFile = m_dir.filePath("missing.exe").toStdString();
    QCOMPARE(server::runServeMode(options), 1);
    options.bookFile = bare.toStdString();
    QCOMPARE(server::runServeMode(options), 1);
}

// The stop signals take SIGTERM, SIGINT and SIGHUP from start() on, and give them back to their
// defaults when they go; made and never started, they touch nothing.
void TestServeLoop::stopSignalsAreTakenOnlyFromStart() {
    struct sigaction own {
    }, saved{};
    own.sa_handler = ownHangUpHandler;
    sigemptyset(&own.sa_mask);
    QCOMPARE(::sigaction(SIGHUP, &own, &saved), 0);
    const auto restore = qScopeGuard([&] { ::sigaction(SIGHUP, &saved, nullptr); });

    { server::StopSignals unstarted; }
    QVERIFY(hangUpHandler() == ownHangUpHandler);
    {
        server::StopSignals stops;
        QVERIFY(stops.start());
        QVERIFY(stops.start()); // a second start keeps what the first installed
        QVERIFY(hangUpHandler() != ownHangUpHandler);
        static_cast<void>(stops.take()); // what earlier tests sent
        QCOMPARE(::raise(SIGHUP), 0);
        QCOMPARE(stops.take(), std::vector<int>{SIGHUP});
    }
    QVERIFY(hangUpHandler() == SIG_DFL);
}

QTEST_GUILESS_MAIN(TestServeLoop)
#include "test_serve_loop.moc"
