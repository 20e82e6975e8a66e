#include "creator/core/compile_runner.h"

#include "container/book_index.h"
#include "creator/testing/fake_creator.h"

#include <QDir>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <thread>

using namespace quillary;

namespace {

// Records every report with the thread it arrived on.
class Recorder final : public CompileObserver {
public:
    void statusLine(const QString& line) override { record(QStringLiteral("line ") + line); }
    void progressStep() override { record(QStringLiteral("step")); }
    void compileEnded(CompileOutcome outcome) override {
        record(QStringLiteral("ended %1").arg(static_cast<int>(outcome)));
    }

    QStringList calls;
    bool offThread = false;

private:
    void record(const QString& call) {
        calls << call;
        offThread = offThread || QThread::currentThread() != qApp->thread();
    }
};

// A folder of `count` small pages and a creator file, in one temporary folder.
class Project {
public:
    explicit Project(int count) {
        QDir(m_dir.path()).mkpath(QStringLiteral("src"));
        stub = testing::writeFakeCreator(m_dir.filePath(QStringLiteral("quillary")));
        for (int i = 0; i < count; ++i) {
            const QString source = m_dir.filePath(QStringLiteral("src/Page%1.html").arg(i, 3, 10, QLatin1Char('0')));
            QFile file(source);
            if (file.open(QIODevice::WriteOnly))
                file.write(QByteArray("<p>page ") + QByteArray::number(i) + "</p>");
            job.chosenFiles << BookFile{source.toLower(), source};
        }
        job.settings.startPage = job.chosenFiles.value(0).bookPath.toStdString();
        job.creatorFile = m_dir.filePath(QStringLiteral("quillary"));
        job.outputFolder = m_dir.path();
        job.outputName = QStringLiteral("book.exe");
    }
    QString output() const { return m_dir.filePath(QStringLiteral("book.exe")); }

    CompileJob job;
    QByteArray stub;

private:
    QTemporaryDir m_dir;
};

} // namespace

class TestCompileRunner : public QObject {
    Q_OBJECT

private slots:
    // Every report arrives on the runner's thread, in the order a compile on that thread makes them,
    // with compileEnded last; the book is the one that compile writes.
    void deliversInOrderOnItsThread_data() {
        QTest::addColumn<bool>("writable");
        QTest::newRow("done") << true;
        QTest::newRow("not created") << false;
    }
    void deliversInOrderOnItsThread() {
        QFETCH(bool, writable);
        Project project(40);
        QVERIFY(!project.stub.isEmpty());
        if (!writable)
            project.job.outputFolder += QStringLiteral("/no-such-folder");

        Recorder direct;
        EbookCompiler compiler(17);
        CompileJob directJob = project.job;
        compiler.compile(directJob, direct);
        const QByteArray directBook = [&] {
            QFile f(project.output());
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        QFile::remove(project.output());

        CompileRunner runner(compiler);
        Recorder threaded;
        QSignalSpy finished(&runner, &CompileRunner::finished);
        // Received on this thread, the steps come numbered in order and all before finished().
        QList<int> steps;
        connect(&runner, &CompileRunner::stepDone, this, [&](int step) {
            steps << step;
            threaded.calls << QStringLiteral("step %1 done").arg(step);
        });
        QVERIFY(runner.start(project.job, threaded));
        QVERIFY(finished.wait(20000));
        QCOMPARE(steps.size(), int(threaded.calls.count(QStringLiteral("step"))));
        for (int i = 0; i < steps.size(); ++i) {
            QCOMPARE(steps[i], i + 1);
            // Each step's number comes right behind its report.
            const int done = int(threaded.calls.indexOf(QStringLiteral("step %1 done").arg(i + 1)));
            QCOMPARE(threaded.calls.at(done - 1), QStringLiteral("step"));
            threaded.calls.removeAt(done);
        }
        QVERIFY(!runner.isRunning());
        QCOMPARE(threaded.calls, direct.calls);
        QVERIFY(!threaded.offThread);
        QCOMPARE(threaded.calls.last().startsWith(QStringLiteral("ended")), true);
        QCOMPARE(runner.result().outcome, writable ? CompileOutcome::Done : CompileOutcome::NotCreated);
        if (writable) {
            QCOMPARE(threaded.calls.count(QStringLiteral("step")), 40);
            QFile book(project.output());
            QVERIFY(book.open(QIODevice::ReadOnly));
            // Same seed, same clock second or not: everything but the trailer's random digits agrees.
            const QByteArray bytes = book.readAll();
            QCOMPARE(bytes.size(), directBook.size());
            QCOMPARE(bytes.chopped(8), directBook.chopped(8));
        }
    }

    // While the worker holds in a file, the runner's thread goes on handling events and has the reports
    // made so far; a second start is refused until the first compile has ended.
    void keepsTheEventLoopFree() {
        Project project(3);
        EbookCompiler compiler(12);
        CompileRunner runner(compiler);
        QSemaphore held, release;
        // Runs on the worker: it holds there until released.
        const QMetaObject::Connection hold = connect(
            &runner, &CompileRunner::stepDone, this,
            [&](int step) {
                if (step == 2) {
                    held.release();
                    release.acquire();
                }
            },
            Qt::DirectConnection);
        Recorder recorder;
        QSignalSpy finished(&runner, &CompileRunner::finished);
        QVERIFY(runner.start(project.job, recorder));
        QVERIFY(held.tryAcquire(1, 20000));
        QTRY_COMPARE(recorder.calls.count(QStringLiteral("step")), 2);
        QVERIFY(runner.isRunning());
        Recorder second;
        QVERIFY(!runner.start(project.job, second));
        bool timerRan = false;
        QTimer::singleShot(0, this, [&] { timerRan = true; });
        QTRY_VERIFY(timerRan);
        QVERIFY(!recorder.calls.last().startsWith(QStringLiteral("ended")));
        release.release();
        QVERIFY(finished.wait(20000));
        QCOMPARE(recorder.calls.count(QStringLiteral("step")), 3);
        QVERIFY(second.calls.isEmpty());
        disconnect(hold);
        QVERIFY(runner.start(project.job, second));
        QVERIFY(finished.wait(20000));
        QCOMPARE(second.calls.last(), QStringLiteral("ended %1").arg(static_cast<int>(CompileOutcome::Done)));
    }

    // The page shows the size a fixed preset stands for after the compile, so the job comes back.
    void returnsTheJobAsTheCompileLeftIt() {
        Project project(1);
        project.job.settings.sizePreset = "1152x864";
        project.job.settings.widthText = "17";
        project.job.settings.heightText = "";
        EbookCompiler compiler(20);
        CompileRunner runner(compiler);
        Recorder recorder;
        QSignalSpy finished(&runner, &CompileRunner::finished);
        QVERIFY(runner.start(project.job, recorder));
        QVERIFY(finished.wait(20000));
        QCOMPARE(runner.job().settings.widthText, std::string("1152"));
        QCOMPARE(runner.job().settings.heightText, std::string("864"));
        QCOMPARE(runner.result().storedFiles, 1);
        auto index = container::BookIndex::load(project.output().toStdString());
        QVERIFY(index.ok());
        QCOMPARE(index->options().get(container::OptionField::WindowWidth), std::string("1152"));
    }

    // A runner that goes away mid-compile stops its worker within a piece: no book and no temporary file
    // are left, and no report reaches the observer, which may be gone too.
    void destroyedWhileRunning() {
        Project project(2);
        EbookCompiler compiler(25);
        Recorder recorder;
        std::thread releaser;
        {
            CompileRunner runner(compiler);
            // The worker holds after the first file until the runner is being destroyed: the release comes
            // from another thread, long after the destructor has asked the compile to stop.
            QSemaphore held, release;
            connect(
                &runner, &CompileRunner::stepDone, this,
                [&](int step) {
                    if (step == 1) {
                        held.release();
                        release.acquire();
                    }
                },
                Qt::DirectConnection);
            QVERIFY(runner.start(project.job, recorder));
            QVERIFY(held.tryAcquire(1, 20000));
            releaser = std::thread([&release] {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                release.release();
            });
        }
        releaser.join();
        QCoreApplication::processEvents();
        QVERIFY(recorder.calls.filter(QStringLiteral("ended")).isEmpty());
        QVERIFY(!QFileInfo::exists(project.output()));
        QCOMPARE(QDir(QFileInfo(project.output()).absolutePath())
                     .entryList({QStringLiteral(".book.exe*")}, QDir::Files | QDir::Hidden),
                 QStringList{});
    }
};

QTEST_GUILESS_MAIN(TestCompileRunner)
#include "test_compile_runner.moc"
