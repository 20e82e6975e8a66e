#pragma once
// MediaFramework: what the platform's media framework lacks for playing at all, and for one kind of media
// file, with what to install. Qt Multimedia plays through GStreamer here (Qt before 6.5, or when
// QT_MEDIA_BACKEND says so), and Qt 6.4 crashes while it makes a player over a GStreamer without its base
// plug-ins: the session asks here before it makes one.
#include "viewer/media/media_kind.h"

#include <QString>
#include <QStringList>

namespace quillary::viewer {

class MediaFramework {
public:
    // The elements (GStreamer's own names) missing for any playing: all of them when GStreamer itself
    // cannot be loaded or started, and only "Qt Multimedia's backend plug-in" when Qt has none it can load
    // (it would end the program). GStreamer is asked only where Qt plays through it. The framework is
    // loaded on the first call; the answer is kept for the life of the process.
    static QStringList missingForPlaying();
    // The elements missing for playing files of `kind` (those for any playing included).
    static QStringList missingFor(MediaKind kind);
    // What to install for `kind`, on Debian and Ubuntu and on Fedora, naming only the packages of missing
    // elements; empty when nothing is missing. One sentence for the media panel.
    static QString installHint(MediaKind kind);
};

} // namespace quillary::viewer
