#pragma once
// Runs the eBook compiler on a worker thread, so the status window keeps painting and its bar moves,
// and hands every report to an observer on the runner's own thread in the order the compiler made it.
#include "creator/ebook_compiler.h"

#include <QObject>

#include <functional>
#include <memory>

class QThread;

namespace quillary {

class CompileRunner : public QObject {
    Q_OBJECT

public:
    // Uses `compiler` (not owned; it must outlive the runner) for every compile.
    explicit CompileRunner(EbookCompiler& compiler, QObject* parent = nullptr);
    // Waits for a compile still running: its book is finished, its reports are dropped.
    ~CompileRunner() override;

    // Starts compiling a copy of `job`. `observer` (not owned) gets statusLine and progressStep as
    // the compiler makes them and compileEnded last, all on this runner's thread, from its event
    // loop; it must live until compileEnded. Returns false, and starts nothing, while a compile runs.
    bool start(const CompileJob& job, CompileObserver& observer);
    bool isRunning() const { return m_thread != nullptr; }

    // The job as the last compile left it (a fixed size written into the size texts) and its result;
    // set before compileEnded is delivered.
    const CompileJob& job() const { return m_job; }
    const CompileResult& result() const { return m_result; }

    // For tests: runs on the worker thread after each file's progress step, with the step's number.
    void setStepHook(std::function<void(int)> hook) { m_stepHook = std::move(hook); }

signals:
    // After the observer's compileEnded.
    void finished();

private:
    EbookCompiler& m_compiler;
    std::unique_ptr<QThread> m_thread;
    CompileJob m_job;
    CompileResult m_result;
    std::function<void(int)> m_stepHook;
};

} // namespace quillary
