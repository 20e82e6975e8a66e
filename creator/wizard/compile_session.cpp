#include "creator/wizard/compile_session.h"

namespace quillary {

CompileSession::CompileSession() : m_runner(m_compiler) {}

CompileSession::~CompileSession() = default;

void CompileSession::request() {
    m_model.compileRequested = true;
    emit compileRequested();
}

bool CompileSession::takeRequest() {
    const bool pending = m_model.compileRequested;
    m_model.compileRequested = false;
    return pending;
}

void CompileSession::start() {
    if (!m_runner.start(m_model.job, *this))
        emit compileFinished(CompileOutcome::Stopped);
}

void CompileSession::statusLine(const QString& line) {
    emit lineReported(line);
}

void CompileSession::progressStep() {
    emit stepReported();
}

void CompileSession::bytesStored(qint64 done, qint64 total) {
    emit bytesReported(done, total);
}

void CompileSession::compileEnded(CompileOutcome outcome) {
    m_model.job.settings = m_runner.job().settings;
    emit compileFinished(outcome);
}

} // namespace quillary
