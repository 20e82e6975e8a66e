#pragma once
// Runs the eBook compiler on a worker thread, so the status window keeps painting and its bar moves,
// and hands every report to an observer on the runner's own thread in the order the compiler made it.
#include "creator/core/ebook_compiler.h"

#include <QObject>

#include <atomic>
#include <memory>

class QThread;

namespace quillary {

class CompileRunner : public QObject {
    Q_OBJECT

public:
    // Uses `compiler` (not owned; it must outlive the runner) for every compile.
    explicit CompileRunner(EbookCompiler& compiler, QObject* parent = nullptr);
    // Stops a compile still running and waits for it (within a piece of a file): nothing of it is
    // written, its reports are dropped.
    ~CompileRunner() override;

    // Starts compiling a copy of `job`. `observer` (not owned) gets statusLine and progressStep as
    // the compiler makes them and compileEnded last, all on this runner's thread, from its event
    // loop; it must live until compileEnded. Returns false, and starts nothing, while a compile runs.
    bool start(const CompileJob& job, CompileObserver& observer);
    bool isRunning() const { return m_thread != nullptr; }
    // Asks the running compile to stop: it ends within a piece of a file (4 MB) as
    // CompileOutcome::Cancelled, writing nothing and keeping an earlier eBook of that name. Nothing
    // happens when no compile runs.
    void requestStop() { m_stopRequested = true; }

    // The job as the last compile left it (a fixed size written into the size texts) and its result;
    // set before compileEnded is delivered.
    const CompileJob& job() const { return m_job; }
    const CompileResult& result() const { return m_result; }

signals:
    // Each file stored, numbered from 1: emitted on the worker thread once that file's progressStep is
    // on its way to the observer. A receiver on another thread gets it queued, after that report; a
    // direct connection runs on the worker, and the compile goes on when the receiver returns.
    void stepDone(int step);
    // After the observer's compileEnded.
    void finished();

private:
    EbookCompiler& m_compiler;
    std::unique_ptr<QThread> m_thread;
    CompileJob m_job;
    CompileResult m_result;
    std::atomic<bool> m_stopRequested{false};
};

} // namespace quillary
