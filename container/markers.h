#pragma once
// The three section markers. The viewer's binary must never hold them in plain (a reader would take
// the stub's own bytes for a section), so they are assembled at run time.
#include <string>

namespace quillary::container {

enum class Section { Options, FileList, SizeTable };

// The 7-byte marker that opens and closes a section.
const std::string& marker(Section section);

} // namespace quillary::container
