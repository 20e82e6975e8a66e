#pragma once
// MediaKind: what a media link holds, chosen from its address. It decides the temporary file's name
// and whether the player shows pictures.
#include <QString>

namespace quillary::viewer {

enum class MediaKind { None = 0, Wav = 1, Mp3, Avi, Mpe, Mpg, Mpeg, Asf, Wmv, Wma };

// The kind for a link, by its path's own extension (after the last "." of the last segment, any letter
// case): .wav .mp3 .avi .mpe .mpg .mpeg .asf .wmv .wma; None for any other link. "keyword.move.html"
// and "trait.AsFd.html" are pages, and "film.mpeg" plays as .mpeg.
MediaKind mediaKindOf(const QString& url);
// True for the kinds that carry pictures (Avi to Wmv).
bool isVideoKind(MediaKind kind);

} // namespace quillary::viewer
