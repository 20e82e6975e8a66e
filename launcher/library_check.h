#pragma once
// Whether the system's dynamic loader could start a program: every library it needs, transitively, found
// the way glibc's ld.so finds it, without loading anything. Lets the launcher fall back to serving the book
// itself instead of starting a window program that would die before main().
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillary::launcher {

// A symbol version an object needs that the library found for it does not define: ld.so would stop with
// "version `Qt_6.4' not found".
struct VersionNeed {
    std::string version;  // "Qt_6.4"
    std::string library;  // the name it was needed under, "libQt6Core.so.6"
    std::string neededBy; // the object that needs it: a library's name, or empty for the program itself
    std::string newest;   // the newest version of the same series the library defines ("Qt_6.2"), or empty
};

struct LibraryCheck {
    bool ok = false;
    std::vector<std::string> missing; // sonames no search found, each once, in the order met
    std::vector<VersionNeed> tooOld;  // each version and library once, in the order met
    // Where each library was found, by the name it was needed under.
    std::vector<std::pair<std::string, std::string>> found;
};

// Whether to compare symbol versions too, or names alone (what ld.so needs before it maps anything).
enum class CheckDepth { Names, Versions };

// Checks `program`, a whole ELF executable of this build's class and machine held in memory. `programDir`
// stands for the folder the program will run from ($ORIGIN in its own search paths); when empty, such
// entries are skipped. Searches each object's DT_RPATH (and its loaders'), LD_LIBRARY_PATH, DT_RUNPATH,
// /etc/ld.so.cache and the default folders. As with ld.so, a candidate of another class or machine is
// passed over, while one that is not a sound ELF shared object (an empty file, say) makes the name missing
// even if a later folder holds a good copy. A program that is not such an ELF file, or whose headers run past its
// end, gives ok == false with nothing in `missing`; a missing interpreter is listed by its path.
// With CheckDepth::Versions, every version the program and its libraries need (DT_VERNEED) must be defined
// (DT_VERDEF) by the library found for it, as ld.so demands before the program starts: a weak need, or a
// library without version definitions, passes, as there.
LibraryCheck checkLibraries(std::span<const std::uint8_t> program, std::string_view programDir = {},
                            CheckDepth depth = CheckDepth::Versions);

// What the versions in `tooOld` mean for a reader, newest need of each series first met:
// "needs Qt 6.4 or newer; this computer has 6.2", "needs glibc 2.34 or newer; this computer has 2.31".
std::string describeTooOld(const std::vector<VersionNeed>& tooOld);

} // namespace quillary::launcher
