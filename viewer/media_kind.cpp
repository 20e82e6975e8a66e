#include "media_kind.h"

#include <array>
#include <utility>

namespace bookview {

MediaKind mediaKindOf(const QString& url) {
    // Tested in this order, anywhere in the address (a query or a longer name still counts).
    static const std::array<std::pair<const char*, MediaKind>, 8> kinds{{
        {".wav", MediaKind::Wav},
        {".mp3", MediaKind::Mp3},
        {".avi", MediaKind::Avi},
        {".mpe", MediaKind::Mpe},
        {".mpg", MediaKind::Mpg},
        {".asf", MediaKind::Asf},
        {".wmv", MediaKind::Wmv},
        {".wma", MediaKind::Wma},
    }};
    for (const auto& [text, kind] : kinds)
        if (url.contains(QLatin1String(text)))
            return kind;
    return MediaKind::None;
}

bool isVideoKind(MediaKind kind) {
    return kind >= MediaKind::Avi && kind <= MediaKind::Wmv;
}

} // namespace bookview
