#pragma once
// MediaKind: what a media link holds, chosen from its address. It decides the temporary file's name
// and whether the player shows pictures.
#include <QString>

namespace bookview {

enum class MediaKind { None = 0, Wav = 1, Mp3, Avi, Mpe, Mpg, Mpeg, Asf, Wmv, Wma };

// The kind for a link, by the first of ".wav" ".mp3" ".avi" ".mpe" ".mpg" ".asf" ".wmv" ".wma" found
// anywhere in it; None when the link is no media link. ".mpe" also catches ".mpeg", so Mpeg never
// comes back.
MediaKind mediaKindOf(const QString& url);
// True for the kinds that carry pictures (Avi to Wmv).
bool isVideoKind(MediaKind kind);

} // namespace bookview
