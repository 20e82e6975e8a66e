#pragma once
// What the wizard keeps between runs: the author's choices that outlive one book. They live in the
// user's settings of organisation and application "Quillary", as QSettings keeps them: on Linux the
// INI file ~/.config/Quillary/Quillary.ini ($XDG_CONFIG_HOME in place of ~/.config when it is set).
#include "creator/core/book_head.h"

namespace quillary {

// The system the author made the last book for; Linux when nothing, or nothing known, was kept.
HeadPlatform keptHeadChoice();
// Keeps `platform` for the next run. Settings that cannot be written are skipped: the wizard goes on.
void keepHeadChoice(HeadPlatform platform);

} // namespace quillary
