#pragma once
// The command line's two sinks: results on one stream, reasons for failure on the other. Every part of
// the command line writes through this class and nothing else, so tests read both as text.
#include <QString>
#include <QTextStream>

namespace quillary {

// Exit codes of the command line.
inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1; // the compile failed, or the book given to `info` is no sound eBook
inline constexpr int kExitUsage = 2;  // the command line cannot be carried out; one line says why

class CliOutput {
public:
    // `terminal`: `out` is a terminal, which gets progress lines that are redrawn in place.
    CliOutput(QTextStream& out, QTextStream& err, bool terminal) : m_out(out), m_err(err), m_terminal(terminal) {}

    bool terminal() const { return m_terminal; }

    // One line of results.
    void line(const QString& text);
    // Text as it stands (a help page, a progress line redrawn in place), shown at once.
    void write(const QString& text) {
        m_out << text;
        m_out.flush();
    }
    // One line on the error stream, "quillary: " first, after everything written to `out` so far.
    void error(const QString& text);

    // The command line itself is wrong: the one message that points at --help. Returns kExitUsage.
    int usageError(const QString& reason);
    // The command line is right, but what it names cannot be used. Returns kExitUsage.
    int cannotRun(const QString& reason) {
        error(reason);
        return kExitUsage;
    }
    // The work failed. Returns kExitFailed.
    int failure(const QString& reason) {
        error(reason);
        return kExitFailed;
    }

private:
    QTextStream& m_out;
    QTextStream& m_err;
    bool m_terminal;
};

} // namespace quillary
