#pragma once
// Every file a build or check leaves out, with its reason. Faults (a name a book cannot hold, a second
// file under one book path, the file limit, a file the compile could not read) count as files left out
// and fail --strict; the author's own choices (--exclude) and what the walk passes by do not. Each is
// named on the error stream (faults always, the rest with --verbose or --all), every one goes to
// --left-out FILE, and the close counts them by reason and by top-level folder.
#include "container/result.h"

#include <QString>

#include <vector>

namespace quillary {

class CliOutput;

class LeftOutLog {
public:
    // `shown`: --verbose or --all, which name every entry and count the quiet ones too.
    LeftOutLog(CliOutput& output, const QString& startFolder, bool verbose, bool shown)
        : m_output(output), m_start(startFolder), m_verbose(verbose), m_shown(shown) {}

    void fault(const QString& path, const QString& reason, bool named = true) { add(path, reason, named, true, false); }
    void choice(const QString& path, const QString& reason) { add(path, reason, m_shown, false, false); }
    // What every build passes by (hidden folders, the eBook being made, pipes): listed in --left-out,
    // named and counted only with --verbose or --all.
    void quiet(const QString& path, const QString& reason) { add(path, reason, m_shown, false, true); }
    // A line the compile gave as "PATH left out: REASON..", already shown by the compile.
    void compileLine(const QString& line);

    int faults() const { return m_faults; }
    bool verbose() const { return m_verbose; }

    // The closing lines: faults, then what was left out by choice, each counted by reason and folder.
    void close() const;

    // Writes "PATH<tab>REASON" per line to `file`. Fails, naming the file and the system's reason, when it
    // cannot be written.
    Result<void, QString> write(const QString& file) const;

private:
    struct Entry {
        QString path;
        QString reason;
        bool fault;
        bool quiet;
    };
    void add(const QString& path, const QString& reason, bool named, bool fault, bool quiet);
    QString topFolder(const QString& path) const;

    CliOutput& m_output;
    QString m_start;
    bool m_verbose;
    bool m_shown;
    int m_faults = 0;
    std::vector<Entry> m_entries;
};

} // namespace quillary
