#pragma once
// CompileSession: the wizard's one compile. It holds the model the pages fill, this creator run's
// compiler (its key seed and key table are drawn once, when the session is made) and the runner that
// compiles off the windows' thread. Windows observe it through its signals.
#include "creator/core/compile_runner.h"
#include "creator/core/ebook_compiler.h"
#include "creator/wizard/wizard_model.h"

#include <QObject>

namespace quillary {

class CompileSession : public QObject, private CompileObserver {
    Q_OBJECT
public:
    CompileSession();
    ~CompileSession() override;

    WizardModel& model() { return m_model; }
    const WizardModel& model() const { return m_model; }
    const EbookCompiler& compiler() const { return m_compiler; }
    // The runner, whose stepDone() reports each stored file from the worker.
    CompileRunner& runner() { return m_runner; }

    // Compile was clicked: CompileRequested is set and compileRequested() asks for the status window.
    void request();
    // Takes a pending request (CompileRequested is cleared): true when there was one.
    bool takeRequest();
    // Compiles the model's job as it stands. Only one compile runs at a time: while one runs, another
    // start ends at once with CompileOutcome::Stopped.
    void start();
    bool isRunning() const { return m_runner.isRunning(); }
    // Stop was asked for: the running compile ends within a piece of a file, as CompileOutcome::Cancelled,
    // and nothing of it is written. Nothing happens when none runs.
    void stop() { m_runner.requestStop(); }

signals:
    void compileRequested();
    // The compiler's reports, on the session's thread and in the compiler's order.
    void lineReported(const QString& line);
    void stepReported();
    // Bytes of the chosen files stored so far, of all their bytes.
    void bytesReported(qint64 done, qint64 total);
    // Last of every compile, whatever its outcome; the model's settings are already as the compile left
    // them (a fixed window size written into the size texts).
    void compileFinished(quillary::CompileOutcome outcome);

private:
    void statusLine(const QString& line) override;
    void progressStep() override;
    void bytesStored(qint64 done, qint64 total) override;
    void compileEnded(CompileOutcome outcome) override;

    WizardModel m_model;
    EbookCompiler m_compiler;
    CompileRunner m_runner;
};

} // namespace quillary
