#include "library_check.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace quillary::launcher {

namespace {

static_assert(sizeof(void*) == 8, "the check reads 64-bit ELF files only");
#if defined(__x86_64__)
constexpr unsigned kMachine = EM_X86_64;
constexpr const char* kDefaultFolders =
    "/lib/x86_64-linux-gnu:/usr/lib/x86_64-linux-gnu:/lib64:/usr/lib64:/lib:/usr/lib";
constexpr std::int32_t kCacheFlags = 0x0303; // FLAG_ELF_LIBC6 | FLAG_X8664_LIB64
#elif defined(__aarch64__)
constexpr unsigned kMachine = EM_AARCH64;
constexpr const char* kDefaultFolders =
    "/lib/aarch64-linux-gnu:/usr/lib/aarch64-linux-gnu:/lib64:/usr/lib64:/lib:/usr/lib";
constexpr std::int32_t kCacheFlags = 0x0a03; // FLAG_ELF_LIBC6 | FLAG_AARCH64_LIB64
#else
#error "library check: add this machine's ELF number, default folders and ld.so.cache flags"
#endif
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr unsigned char kData = ELFDATA2LSB;
#else
constexpr unsigned char kData = ELFDATA2MSB;
#endif

using Bytes = std::span<const std::uint8_t>;

// An ELF file held in memory or open as `fd`. Libraries are read with pread, a few small pieces each:
// mapping a 150 MB library only to read its dynamic section costs far more in page-table work.
class Source {
public:
    explicit Source(Bytes bytes) : m_bytes(bytes), m_size(bytes.size()) {}
    Source(int fd, std::uint64_t size) : m_fd(fd), m_size(size) {}

    std::uint64_t size() const { return m_size; }

    bool read(std::uint64_t offset, void* out, std::size_t size) {
        if (offset > m_size || m_size - offset < size)
            return false;
        if (m_fd < 0) {
            std::memcpy(out, m_bytes.data() + offset, size);
            return true;
        }
        // Headers, the dynamic section and the names each sit together: one page-sized read serves many.
        if (size <= sizeof m_window && (offset < m_windowAt || offset + size > m_windowAt + m_windowSize)) {
            const ssize_t got = ::pread(m_fd, m_window, sizeof m_window, off_t(offset));
            m_windowAt = offset;
            m_windowSize = got > 0 ? std::uint64_t(got) : 0;
        }
        if (offset >= m_windowAt && offset + size <= m_windowAt + m_windowSize) {
            std::memcpy(out, m_window + (offset - m_windowAt), size);
            return true;
        }
        return ::pread(m_fd, out, size, off_t(offset)) == ssize_t(size);
    }
    template <typename T> bool read(std::uint64_t offset, T& out) { return read(offset, &out, sizeof(T)); }

    // A NUL-terminated string wholly inside [begin, end) of the file; false otherwise.
    bool string(std::uint64_t begin, std::uint64_t end, std::string& out) {
        end = std::min(end, m_size);
        out.clear();
        char chunk[256];
        while (begin < end) {
            const std::size_t size = std::size_t(std::min<std::uint64_t>(sizeof chunk, end - begin));
            if (!read(begin, chunk, size))
                return false;
            const void* nul = std::memchr(chunk, 0, size);
            out.append(chunk, nul ? static_cast<const char*>(nul) - chunk : size);
            if (nul)
                return true;
            begin += size;
        }
        return false;
    }

private:
    Bytes m_bytes;
    int m_fd = -1;
    std::uint64_t m_size;
    std::uint64_t m_windowAt = 0;
    std::uint64_t m_windowSize = 0;
    char m_window[4096];
};

bool isOurElf(const Elf64_Ehdr& header) {
    return std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 && header.e_ident[EI_CLASS] == ELFCLASS64 &&
           header.e_ident[EI_DATA] == kData && header.e_machine == kMachine;
}

// A version needed or defined, as ld.so compares them: by the name's ELF hash (ld.so compares the names
// too, but no library defines two versions of one hash), with where its name lies in the string table.
// Names are read only for a version that is missing, to say which: a library's version names lie
// scattered through its string table, and reading them all would cost many times the rest of the check.
struct Version {
    std::uint32_t hash;
    std::uint64_t name; // offset in the object's dynamic string table
    bool weak = false;
};

// The versions an object needs from one library (one DT_VERNEED entry).
struct VersionNeeds {
    std::string file;
    std::vector<Version> versions;
};

// No real object needs or defines more; a count beyond it is damage.
constexpr unsigned kMostVersions = 4096;

struct Object {
    std::string path;   // where it was found; empty for the program
    std::string origin; // folder $ORIGIN stands for; empty when unknown
    std::vector<std::string> needed;
    std::string rpath; // dropped when the object has a DT_RUNPATH, as ld.so does
    std::string runpath;
    std::string soname;
    bool noDefaultLib = false;
    bool pie = false; // a position-independent executable, which ld.so refuses as a library
    int loader = -1;  // the object whose DT_NEEDED brought this one in
    std::vector<VersionNeeds> versionNeeds;
    std::vector<Version> versionDefinitions;
    std::uint64_t strings = 0, stringsEnd = 0; // the dynamic string table's place in the file
};

// Reads the dynamic section of a whole ELF file, and with `versions` its version needs and definitions.
// False when a header or string lies outside the file.
bool readObject(Source& file, Object& object, std::string* interpreter, bool versions) {
    Elf64_Ehdr header;
    if (!file.read(0, header) || !isOurElf(header))
        return false;
    if (header.e_phnum && header.e_phentsize != sizeof(Elf64_Phdr))
        return false;
    auto phdr = [&](unsigned i, Elf64_Phdr& out) {
        return header.e_phoff <= file.size() && file.read(header.e_phoff + std::uint64_t(i) * sizeof(Elf64_Phdr), out);
    };
    Elf64_Phdr dynamic{};
    bool hasDynamic = false;
    for (unsigned i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr p;
        if (!phdr(i, p))
            return false;
        if (p.p_type == PT_DYNAMIC)
            dynamic = p, hasDynamic = true;
        else if (p.p_type == PT_INTERP && interpreter &&
                 (p.p_offset > file.size() || !file.string(p.p_offset, p.p_offset + p.p_filesz, *interpreter)))
            return false;
    }
    if (!hasDynamic)
        return true; // statically linked: needs nothing
    if (dynamic.p_offset > file.size())
        return false;
    // One read for the whole section (a few hundred bytes in practice).
    std::vector<Elf64_Dyn> entries(std::size_t(std::min(dynamic.p_filesz, file.size()) / sizeof(Elf64_Dyn)));
    if (!file.read(dynamic.p_offset, entries.data(), entries.size() * sizeof(Elf64_Dyn)))
        return false;
    std::uint64_t strtab = 0, strsz = 0, verneed = 0, verneedCount = 0, verdef = 0, verdefCount = 0;
    bool hasRunpath = false;
    for (const Elf64_Dyn& entry : entries) {
        if (entry.d_tag == DT_NULL)
            break;
        if (entry.d_tag == DT_STRTAB)
            strtab = entry.d_un.d_val;
        else if (entry.d_tag == DT_STRSZ)
            strsz = entry.d_un.d_val;
        else if (entry.d_tag == DT_RUNPATH)
            hasRunpath = true;
        else if (entry.d_tag == DT_FLAGS_1)
            object.noDefaultLib = entry.d_un.d_val & DF_1_NODEFLIB, object.pie = entry.d_un.d_val & DF_1_PIE;
        else if (entry.d_tag == DT_VERNEED)
            verneed = entry.d_un.d_ptr;
        else if (entry.d_tag == DT_VERNEEDNUM)
            verneedCount = entry.d_un.d_val;
        else if (entry.d_tag == DT_VERDEF)
            verdef = entry.d_un.d_ptr;
        else if (entry.d_tag == DT_VERDEFNUM)
            verdefCount = entry.d_un.d_val;
    }
    // The dynamic section holds addresses: the file offset is found through the loaded segment that holds
    // the address. file.size() when none does.
    auto offsetOf = [&](std::uint64_t address) {
        for (unsigned i = 0; i < header.e_phnum; ++i) {
            Elf64_Phdr p;
            if (phdr(i, p) && p.p_type == PT_LOAD && address >= p.p_vaddr && address - p.p_vaddr < p.p_filesz &&
                p.p_offset <= file.size())
                return std::min(p.p_offset + (address - p.p_vaddr), file.size());
        }
        return file.size();
    };
    const std::uint64_t strOffset = offsetOf(strtab);
    const std::uint64_t strEnd = strOffset + std::min(strsz, file.size() - strOffset);
    auto stringAt = [&](std::uint64_t at, std::string& out) {
        return at < strEnd - strOffset && file.string(strOffset + at, strEnd, out);
    };
    object.strings = strOffset;
    object.stringsEnd = strEnd;
    std::vector<std::uint64_t> neededAt; // where each DT_NEEDED name lies, for the version needs' file names
    for (const Elf64_Dyn& entry : entries) {
        if (entry.d_tag == DT_NULL)
            break;
        std::string* text = nullptr;
        if (entry.d_tag == DT_NEEDED)
            text = &object.needed.emplace_back(), neededAt.push_back(entry.d_un.d_val);
        else if (entry.d_tag == DT_SONAME)
            text = &object.soname;
        else if (entry.d_tag == DT_RUNPATH)
            text = &object.runpath;
        else if (entry.d_tag == DT_RPATH && !hasRunpath)
            text = &object.rpath;
        if (text && !stringAt(entry.d_un.d_val, *text))
            return false; // also when no loaded segment holds the string table
    }
    if (!versions)
        return true;
    // Each list is a chain of records linked by their offsets; a count or link past the file ends in a
    // failed read, a loop at the count.
    std::uint64_t at = verneed ? offsetOf(verneed) : file.size();
    for (std::uint64_t n = 0; verneed && n < std::min<std::uint64_t>(verneedCount, kMostVersions); ++n) {
        Elf64_Verneed need;
        VersionNeeds& needs = object.versionNeeds.emplace_back();
        if (!file.read(at, need))
            return false;
        // The library's name is, as a rule, the very string its DT_NEEDED entry names.
        const auto named = std::find(neededAt.begin(), neededAt.end(), std::uint64_t(need.vn_file));
        if (named != neededAt.end())
            needs.file = object.needed[std::size_t(named - neededAt.begin())];
        else if (!stringAt(need.vn_file, needs.file))
            return false;
        std::uint64_t auxAt = at + need.vn_aux;
        for (unsigned k = 0; k < std::min<unsigned>(need.vn_cnt, kMostVersions); ++k) {
            Elf64_Vernaux aux;
            if (!file.read(auxAt, aux) || aux.vna_name >= strEnd - strOffset)
                return false;
            needs.versions.push_back({aux.vna_hash, aux.vna_name, (aux.vna_flags & VER_FLG_WEAK) != 0});
            if (!aux.vna_next)
                break;
            auxAt += aux.vna_next;
        }
        if (!need.vn_next)
            break;
        at += need.vn_next;
    }
    at = verdef ? offsetOf(verdef) : file.size();
    for (std::uint64_t n = 0; verdef && n < std::min<std::uint64_t>(verdefCount, kMostVersions); ++n) {
        Elf64_Verdef definition;
        if (!file.read(at, definition))
            return false;
        // The first name is the version's own; any others name the versions it follows.
        Elf64_Verdaux aux;
        if (definition.vd_cnt > 0) {
            if (!file.read(at + definition.vd_aux, aux) || aux.vda_name >= strEnd - strOffset)
                return false;
            object.versionDefinitions.push_back({definition.vd_hash, aux.vda_name});
        }
        if (!definition.vd_next)
            break;
        at += definition.vd_next;
    }
    return true;
}

// "Qt_" of "Qt_6.4": the part before the first digit, which names the series.
std::string_view seriesOf(std::string_view version) {
    const std::size_t digit = version.find_first_of("0123456789");
    return version.substr(0, digit == std::string_view::npos ? version.size() : digit);
}

// The numbers of a version made of its series and dotted numbers ("GLIBCXX_3.4.30"), or nothing for
// any other name ("Qt_6_PRIVATE_API").
std::vector<unsigned long> numbersOf(std::string_view version) {
    std::vector<unsigned long> numbers;
    std::string_view rest = version.substr(seriesOf(version).size());
    while (!rest.empty()) {
        std::size_t digits = 0;
        unsigned long number = 0;
        while (digits < rest.size() && std::isdigit(static_cast<unsigned char>(rest[digits])) && digits < 9)
            number = number * 10 + static_cast<unsigned long>(rest[digits++] - '0');
        if (digits == 0 || (digits < rest.size() && rest[digits] != '.'))
            return {};
        numbers.push_back(number);
        rest.remove_prefix(std::min(rest.size(), digits + 1));
    }
    return numbers;
}

// The name at `at` of an object's string table, read from the object once more (the program from memory):
// only for the few versions found missing. Empty when it cannot be read.
std::string nameIn(const Object& object, std::uint64_t at, Bytes program) {
    std::string name;
    if (object.path.empty()) {
        Source file(program);
        file.string(object.strings + at, object.stringsEnd, name);
        return name;
    }
    const int fd = ::open(object.path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info;
    if (fd >= 0 && ::fstat(fd, &info) == 0) {
        Source file(fd, std::uint64_t(info.st_size));
        file.string(object.strings + at, object.stringsEnd, name);
    }
    if (fd >= 0)
        ::close(fd);
    return name;
}

// The newest version of `series` among `definitions`, or empty.
std::string newestOf(std::string_view series, const std::vector<std::string>& definitions) {
    std::string newest;
    std::vector<unsigned long> newestNumbers;
    for (const std::string& definition : definitions) {
        const std::vector<unsigned long> numbers = numbersOf(definition);
        if (seriesOf(definition) == series && !numbers.empty() && (newest.empty() || numbers > newestNumbers))
            newest = definition, newestNumbers = numbers;
    }
    return newest;
}

enum class Found { No, Broken, Again, New };

class Resolver {
public:
    explicit Resolver(bool versions) : m_versions(versions) {
        if (const char* path = std::getenv("LD_LIBRARY_PATH"))
            m_libraryPath = path;
        const int fd = ::open("/etc/ld.so.cache", O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        struct stat info;
        if (fd >= 0 && ::fstat(fd, &info) == 0 && info.st_size > 0 && info.st_size < (64 << 20)) {
            m_cache.resize(std::size_t(info.st_size));
            if (::pread(fd, m_cache.data(), m_cache.size(), 0) != ssize_t(m_cache.size()))
                m_cache.clear();
        }
        if (fd >= 0)
            ::close(fd);
    }

    std::vector<Object> objects;

    // Notes that `name` was found as the object the last search found.
    void found(const std::string& name) { m_byName.emplace_back(name, m_lastFound); }
    // The object found under `name` (or as its soname), or -1.
    int objectNamed(std::string_view name) const {
        for (const auto& [known, object] : m_byName)
            if (known == name)
                return object;
        return -1;
    }

    // Marks a name as met; false when it was met before.
    bool firstMeeting(const std::string& name) {
        for (const std::string& met : m_names)
            if (met == name)
                return false;
        m_names.push_back(name);
        return true;
    }

    // Finds `name` for objects[by] in ld.so's order; a broken file ends the search as ld.so's error would.
    Found resolve(const std::string& name, int by) {
        // Copies: a successful search appends to `objects`.
        const std::string origin = objects[by].origin;
        const std::string runpath = objects[by].runpath;
        const bool noDefaultLib = objects[by].noDefaultLib;
        if (name.find('/') != std::string::npos) {
            std::string path;
            return expand(name, origin, path) ? tryFile(path, by) : Found::No;
        }
        Found found = Found::No;
        if (runpath.empty()) {
            int guard = 0;
            for (int l = by; l >= 0 && found == Found::No && guard++ < 4096; l = objects[l].loader) {
                const std::string rpath = objects[l].rpath, rpathOrigin = objects[l].origin;
                found = searchList(rpath, ":", rpathOrigin, name, by);
            }
        }
        if (found == Found::No)
            found = searchList(m_libraryPath, ":;", {}, name, by);
        if (found == Found::No)
            found = searchList(runpath, ":", origin, name, by);
        if (found == Found::No && !noDefaultLib)
            found = searchCache(name, by);
        // ld.so knows its own system's folders; this launcher runs on many systems, so it tries the usual ones.
        if (found == Found::No && !noDefaultLib)
            found = searchList(kDefaultFolders, ":", {}, name, by);
        return found;
    }

    // Whether a path names a loadable ELF object of ours (for the interpreter).
    bool loadable(const std::string& path) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            return false;
        Elf64_Ehdr header;
        struct stat info;
        const bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                        ::pread(fd, &header, sizeof header, 0) == ssize_t(sizeof header) && isOurElf(header);
        ::close(fd);
        return ok;
    }

private:
    // Replaces $ORIGIN / ${ORIGIN}; false for an entry ld.so would drop or that we cannot expand.
    static bool expand(std::string_view entry, std::string_view origin, std::string& out) {
        out.clear();
        for (std::size_t i = 0; i < entry.size(); ++i) {
            if (entry[i] != '$') {
                out += entry[i];
                continue;
            }
            const std::string_view rest = entry.substr(i + 1);
            std::size_t length = 0;
            if (rest.starts_with("ORIGIN") && (rest.size() == 6 || !(std::isalnum(rest[6]) || rest[6] == '_')))
                length = 6;
            else if (rest.starts_with("{ORIGIN}"))
                length = 8;
            if (!length || origin.empty())
                return false; // $LIB, $PLATFORM or an unknown origin
            out += origin;
            i += length;
        }
        if (out.empty())
            out = "."; // an empty entry is the working folder
        return true;
    }

    Found searchList(std::string_view list, const char* separators, std::string_view origin, const std::string& name,
                     int by) {
        if (list.empty())
            return Found::No;
        std::string folder;
        for (std::size_t begin = 0;;) {
            const std::size_t end = std::min(list.find_first_of(separators, begin), list.size());
            if (expand(list.substr(begin, end - begin), origin, folder)) {
                const Found found = tryFile(folder + "/" + name, by);
                if (found != Found::No)
                    return found;
            }
            if (end == list.size())
                return Found::No;
            begin = end + 1;
        }
    }

    // The new-format cache: a header, then {flags, key, value, osversion, hwcap} entries whose key and
    // value are offsets of strings from the start of the file.
    Found searchCache(const std::string& name, int by) {
        struct Entry {
            std::int32_t flags;
            std::uint32_t key, value, osVersion;
            std::uint64_t hwcap;
        };
        static_assert(sizeof(Entry) == 24);
        constexpr std::size_t kHeader = 48;
        const Bytes cache(m_cache);
        if (cache.size() < kHeader || std::memcmp(cache.data(), "glibc-ld.so.cache1.1", 20) != 0)
            return Found::No;
        std::uint32_t count;
        std::memcpy(&count, cache.data() + 20, sizeof count);
        count = std::uint32_t(std::min<std::uint64_t>(count, (cache.size() - kHeader) / sizeof(Entry)));
        std::string path;
        for (std::uint32_t i = 0; i < count; ++i) {
            Entry entry;
            std::memcpy(&entry, cache.data() + kHeader + i * sizeof(Entry), sizeof entry);
            // Entries for other ABIs and for glibc-hwcaps subfolders do not count.
            if (entry.flags != kCacheFlags || entry.hwcap != 0 || entry.key >= cache.size() ||
                cache.size() - entry.key <= name.size() ||
                std::memcmp(cache.data() + entry.key, name.c_str(), name.size() + 1) != 0)
                continue;
            // ld.so takes the first match only; if it does not load, the default folders come next.
            Source file(cache);
            return file.string(entry.value, cache.size(), path) ? tryFile(path, by) : Found::No;
        }
        return Found::No;
    }

    // As ld.so: a file of another class or machine is passed over, but one that is not a sound ELF object
    // (too short, not ELF, damaged) ends the search with an error.
    // Opened without blocking: a FIFO or a device planted in a library folder must not hold the book's
    // start (the loader would hang on it); anything but a regular file counts as missing.
    Found tryFile(const std::string& path, int by) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            return Found::No;
        Found found = Found::No;
        struct stat info;
        Elf64_Ehdr header;
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
            found = Found::Broken;
            Source file(fd, std::uint64_t(info.st_size));
            bool again = false; // the same file under another name is not loaded twice
            for (const LoadedFile& loaded : m_files)
                if (loaded.device == info.st_dev && loaded.inode == info.st_ino)
                    again = true, m_lastFound = loaded.object;
            Object object;
            object.loader = by;
            object.origin = path.substr(0, path.rfind('/'));
            if (again) {
                found = Found::Again;
            } else if (!file.read(0, header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) {
                found = Found::Broken;
            } else if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_machine != kMachine) {
                found = Found::No;
            } else if (header.e_type == ET_DYN && readObject(file, object, nullptr, m_versions) && !object.pie) {
                m_files.push_back({info.st_dev, info.st_ino, int(objects.size())});
                m_lastFound = int(objects.size());
                if (!object.soname.empty() && firstMeeting(object.soname))
                    m_byName.emplace_back(object.soname, m_lastFound);
                object.path = path;
                objects.push_back(std::move(object));
                found = Found::New;
            }
        }
        ::close(fd);
        return found;
    }

    struct LoadedFile {
        dev_t device;
        ino_t inode;
        int object;
    };

    bool m_versions = true;
    int m_lastFound = -1; // the object the last successful search found
    std::string m_libraryPath;
    std::vector<std::uint8_t> m_cache;
    std::vector<std::string> m_names;
    std::vector<LoadedFile> m_files;
    std::vector<std::pair<std::string, int>> m_byName; // names, and sonames, of the objects found
};

} // namespace

LibraryCheck checkLibraries(std::span<const std::uint8_t> program, std::string_view programDir, CheckDepth depth) {
    LibraryCheck result;
    const bool versions = depth == CheckDepth::Versions;
    Resolver resolver(versions);
    Object main;
    main.origin = programDir;
    std::string interpreter;
    Source file(program);
    Elf64_Ehdr header;
    if (!file.read(0, header) || (header.e_type != ET_EXEC && header.e_type != ET_DYN) ||
        !readObject(file, main, &interpreter, versions))
        return result;
    if (!interpreter.empty() && !resolver.loadable(interpreter))
        result.missing.push_back(interpreter);
    resolver.objects.push_back(std::move(main));
    // Breadth first, as ld.so maps dependencies; `objects` grows while we walk it.
    for (std::size_t i = 0; i < resolver.objects.size(); ++i) {
        for (std::size_t k = 0; k < resolver.objects[i].needed.size(); ++k) {
            const std::string name = resolver.objects[i].needed[k]; // a copy: resolving appends objects
            if (!resolver.firstMeeting(name))
                continue;
            if (resolver.resolve(name, int(i)) < Found::Again) {
                result.missing.push_back(name);
            } else {
                resolver.found(name);
                result.found.emplace_back(name, resolver.objects[resolver.objectNamed(name)].path);
            }
        }
    }
    // What ld.so checks once every object is mapped: each version needed from a library is defined there.
    for (std::size_t i = 0; versions && i < resolver.objects.size(); ++i) {
        const Object& object = resolver.objects[i];
        for (const VersionNeeds& needs : object.versionNeeds) {
            const int found = resolver.objectNamed(needs.file);
            // A library that versions nothing passes ld.so's version check, but its first lookup of a
            // versioned symbol then stops the program: its versions count as missing.
            if (found < 0)
                continue; // missing, and listed already
            const Object& library = resolver.objects[found];
            const auto& defined = library.versionDefinitions;
            for (const Version& version : needs.versions) {
                if (version.weak || std::any_of(defined.begin(), defined.end(), [&](const Version& definition) {
                        return definition.hash == version.hash;
                    }))
                    continue;
                const std::string name = nameIn(object, version.name, program);
                const bool listed =
                    std::any_of(result.tooOld.begin(), result.tooOld.end(), [&](const VersionNeed& need) {
                        return need.version == name && need.library == needs.file;
                    });
                if (listed)
                    continue;
                std::vector<std::string> names;
                for (const Version& definition : defined)
                    names.push_back(nameIn(library, definition.name, program));
                result.tooOld.push_back(
                    {name, needs.file, i ? object.soname : std::string(), newestOf(seriesOf(name), names)});
            }
        }
    }
    result.ok = result.missing.empty() && result.tooOld.empty();
    return result;
}

std::string describeTooOld(const std::vector<VersionNeed>& tooOld) {
    // Per series, in the order met: the newest version needed and the newest this computer has.
    struct Series {
        std::string_view name;
        const VersionNeed* need;
    };
    std::vector<Series> series;
    for (const VersionNeed& need : tooOld) {
        const std::string_view name = seriesOf(need.version);
        auto known = std::find_if(series.begin(), series.end(), [&](const Series& s) { return s.name == name; });
        if (known == series.end())
            series.push_back({name, &need});
        else if (numbersOf(need.version) > numbersOf(known->need->version))
            known->need = &need;
    }
    auto product = [](std::string_view name, const VersionNeed& need) -> std::string {
        for (const auto& [prefix, said] : {std::pair<std::string_view, std::string_view>{"Qt_", "Qt"},
                                           {"GLIBC_", "glibc"},
                                           {"GLIBCXX_", "libstdc++"},
                                           {"CXXABI_", "the C++ ABI of libstdc++"},
                                           {"GCC_", "libgcc"}})
            if (name == prefix)
                return std::string(said);
        return need.library;
    };
    auto number = [](const std::string& version) {
        return version.empty() ? std::string("an older one") : version.substr(seriesOf(version).size());
    };
    std::string needs, has;
    for (std::size_t i = 0; i < series.size(); ++i) {
        const VersionNeed& need = *series[i].need;
        const std::string what = product(series[i].name, need);
        const bool numbered = !numbersOf(need.version).empty();
        const char* joint = i == 0 ? "" : i + 1 == series.size() ? " and " : ", ";
        needs += joint + what + " " + (numbered ? number(need.version) + " or newer" : need.version);
        has += joint + (series.size() > 1 ? what + " " : std::string()) + number(need.newest);
    }
    return "needs " + needs + "; this computer has " + has;
}

} // namespace quillary::launcher
