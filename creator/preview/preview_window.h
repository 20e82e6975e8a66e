#pragma once
// PreviewWindow: the book's own window on a preview's server. The creator starts the window program it
// carries itself: unpacked from its viewer stub into memory, given a small eBook that holds the book's
// settings (title, size, toolbar switches, splash and logo, icon) and its media files, and the preview's
// port as "--preview-port N". An eBook's head never passes arguments to its window program, so no book
// can make its window load pages from anywhere else.
#include "container/options_record.h"
#include "container/result.h"
#include "creator/scan/folder_scan.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace quillary {

// The window program carried by `stub` (an eBook head: the section the launcher keeps it in), unpacked.
// Fails when the stub carries none or it is damaged.
Result<std::vector<std::uint8_t>, QString> carriedWindowProgram(std::span<const std::uint8_t> stub);

class PreviewWindow {
public:
    // `creatorFile` carries the viewer stub from byte 650000.
    explicit PreviewWindow(QString creatorFile);
    // Closes the window, if it is still open.
    ~PreviewWindow();
    PreviewWindow(const PreviewWindow&) = delete;
    PreviewWindow& operator=(const PreviewWindow&) = delete;

    // Makes the settings book from `settings` and the files it names among `files`, and opens the window on
    // 127.0.0.1:`port`. With `search`, the settings book carries a search page too, so the window shows
    // its search button (the page itself comes from the preview). Fails, saying why, when it cannot; the
    // preview then goes on serving.
    Result<void, QString> open(const container::BookSettings& settings, const QList<ScanEntry>& files,
                               std::uint16_t port, bool search = true);
    // How a window that opened has ended: closed by the reader, or failed with why it could not start.
    using Ended = std::function<void(const Result<void, QString>& ended)>;
    // Called once the window has ended.
    void setEnded(Ended ended) { m_ended = std::move(ended); }

private:
    QString m_creatorFile;
    QTemporaryDir m_dir;
    QProcess m_process;
    QElapsedTimer m_running;
    Ended m_ended;
};

} // namespace quillary
