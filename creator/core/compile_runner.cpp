#include "creator/core/compile_runner.h"

#include <QThread>

namespace quillary {

namespace {

// Lives on the worker thread: every report becomes a queued call on the runner's thread. Queued calls
// to one receiver from one thread arrive in the order they were posted, so the lines and steps stay in
// the compiler's order. The compiler's own compileEnded is held back: the runner delivers it once the
// result and the job are back on its thread.
class RelayObserver final : public CompileObserver {
public:
    RelayObserver(CompileRunner* runner, CompileObserver* target, const std::atomic<bool>& stop)
        : m_runner(runner), m_target(target), m_stop(stop) {}

    void statusLine(const QString& line) override {
        CompileObserver* target = m_target;
        QMetaObject::invokeMethod(
            m_runner, [target, line] { target->statusLine(line); }, Qt::QueuedConnection);
    }
    void progressStep() override {
        CompileObserver* target = m_target;
        QMetaObject::invokeMethod(
            m_runner, [target] { target->progressStep(); }, Qt::QueuedConnection);
        emit m_runner->stepDone(++m_steps);
    }
    void bytesStored(qint64 done, qint64 total) override {
        CompileObserver* target = m_target;
        QMetaObject::invokeMethod(
            m_runner, [target, done, total] { target->bytesStored(done, total); }, Qt::QueuedConnection);
    }
    bool stopRequested() override { return m_stop.load(); }
    void compileEnded(CompileOutcome) override {}

private:
    CompileRunner* m_runner;
    CompileObserver* m_target;
    const std::atomic<bool>& m_stop;
    int m_steps = 0;
};

} // namespace

CompileRunner::CompileRunner(EbookCompiler& compiler, QObject* parent) : QObject(parent), m_compiler(compiler) {}

CompileRunner::~CompileRunner() {
    if (m_thread) {
        requestStop();
        m_thread->wait();
    }
}

bool CompileRunner::start(const CompileJob& job, CompileObserver& observer) {
    if (m_thread)
        return false;
    CompileObserver* target = &observer;
    m_stopRequested = false;
    m_thread.reset(QThread::create([this, job, target] {
        CompileJob work = job;
        RelayObserver relay(this, target, m_stopRequested);
        const CompileResult result = m_compiler.compile(work, relay);
        QMetaObject::invokeMethod(
            this,
            [this, target, result, work = std::move(work)]() mutable {
                m_thread->wait(); // it has nothing left to do but return
                m_thread.reset();
                m_job = std::move(work);
                m_result = result;
                target->compileEnded(result.outcome);
                emit finished();
            },
            Qt::QueuedConnection);
    }));
    m_thread->start();
    return true;
}

} // namespace quillary
