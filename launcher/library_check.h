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

struct LibraryCheck {
    bool ok = false;
    std::vector<std::string> missing; // sonames no search found, each once, in the order met
};

// Checks `program`, a whole ELF executable of this build's class and machine held in memory. `programDir`
// stands for the folder the program will run from ($ORIGIN in its own search paths); when empty, such
// entries are skipped. Searches each object's DT_RPATH (and its loaders'), LD_LIBRARY_PATH, DT_RUNPATH,
// /etc/ld.so.cache and the default folders. As with ld.so, a candidate of another class or machine is
// passed over, while one that is not a sound ELF shared object (an empty file, say) makes the name missing
// even if a later folder holds a good copy. A program that is not such an ELF file, or whose headers run past its
// end, gives ok == false with nothing in `missing`; a missing interpreter is listed by its path.
LibraryCheck checkLibraries(std::span<const std::uint8_t> program, std::string_view programDir = {});

} // namespace quillary::launcher
