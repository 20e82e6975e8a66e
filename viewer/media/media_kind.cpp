/*
 * Maps a link to a media kind by looking up the extension of its last path segment in a fixed
 * table, and sorts kinds with pictures from the rest by enumerator order.
 */
#include "viewer/media/media_kind.h"

#include <QUrl>

#include <array>
#include <utility>

namespace quillary::viewer {

MediaKind mediaKindOf(const QString& url) {
    static const std::array<std::pair<const char*, MediaKind>, 9> kinds{{
        {"wav", MediaKind::Wav},
        {"mp3", MediaKind::Mp3},
        {"avi", MediaKind::Avi},
        {"mpe", MediaKind::Mpe},
        {"mpg", MediaKind::Mpg},
        {"mpeg", MediaKind::Mpeg},
        {"asf", MediaKind::Asf},
        {"wmv", MediaKind::Wmv},
        {"wma", MediaKind::Wma},
    }};
    // The link's own extension: the query and fragment never count, nor do folders or earlier dots.
    const QString path = QUrl(url).path();
    // Without a slash lastIndexOf gives -1, so the whole path is the name.
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return MediaKind::None;
    const QString extension = name.mid(dot + 1);
    for (const auto& [text, kind] : kinds)
        if (extension.compare(QLatin1String(text), Qt::CaseInsensitive) == 0)
            return kind;
    return MediaKind::None;
}

bool isVideoKind(MediaKind kind) {
    // Avi (3) to Wmv (8) must stay contiguous: None, Wav and Mp3 lie below, Wma (9) above.
    return kind >= MediaKind::Avi && kind <= MediaKind::Wmv;
}

} // namespace quillary::viewer
