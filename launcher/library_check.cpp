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

struct Object {
    std::string origin; // folder $ORIGIN stands for; empty when unknown
    std::vector<std::string> needed;
    std::string rpath; // dropped when the object has a DT_RUNPATH, as ld.so does
    std::string runpath;
    std::string soname;
    bool noDefaultLib = false;
    bool pie = false; // a position-independent executable, which ld.so refuses as a library
    int loader = -1;  // the object whose DT_NEEDED brought this one in
};

// Reads the dynamic section of a whole ELF file. False when a header or string lies outside the file.
bool readObject(Source& file, Object& object, std::string* interpreter) {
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
    std::uint64_t strtab = 0, strsz = 0;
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
    }
    // DT_STRTAB is an address: find the file offset of the loaded segment that holds it.
    std::uint64_t strOffset = file.size();
    for (unsigned i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr p;
        if (phdr(i, p) && p.p_type == PT_LOAD && strtab >= p.p_vaddr && strtab - p.p_vaddr < p.p_filesz &&
            p.p_offset <= file.size()) {
            strOffset = std::min(p.p_offset + (strtab - p.p_vaddr), file.size());
            break;
        }
    }
    const std::uint64_t strEnd = strOffset + std::min(strsz, file.size() - strOffset);
    for (const Elf64_Dyn& entry : entries) {
        if (entry.d_tag == DT_NULL)
            break;
        std::string* text = nullptr;
        if (entry.d_tag == DT_NEEDED)
            text = &object.needed.emplace_back();
        else if (entry.d_tag == DT_SONAME)
            text = &object.soname;
        else if (entry.d_tag == DT_RUNPATH)
            text = &object.runpath;
        else if (entry.d_tag == DT_RPATH && !hasRunpath)
            text = &object.rpath;
        const std::uint64_t at = entry.d_un.d_val;
        if (text && (at >= strEnd - strOffset || !file.string(strOffset + at, strEnd, *text)))
            return false; // also when no loaded segment holds the string table
    }
    return true;
}

enum class Found { No, Broken, Again, New };

class Resolver {
public:
    Resolver() {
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
            for (const auto& [device, inode] : m_files)
                again = again || (device == info.st_dev && inode == info.st_ino);
            Object object;
            object.loader = by;
            object.origin = path.substr(0, path.rfind('/'));
            if (again) {
                found = Found::Again;
            } else if (!file.read(0, header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) {
                found = Found::Broken;
            } else if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_machine != kMachine) {
                found = Found::No;
            } else if (header.e_type == ET_DYN && readObject(file, object, nullptr) && !object.pie) {
                m_files.emplace_back(info.st_dev, info.st_ino);
                if (!object.soname.empty())
                    firstMeeting(object.soname);
                objects.push_back(std::move(object));
                found = Found::New;
            }
        }
        ::close(fd);
        return found;
    }

    std::string m_libraryPath;
    std::vector<std::uint8_t> m_cache;
    std::vector<std::string> m_names;
    std::vector<std::pair<dev_t, ino_t>> m_files;
};

} // namespace

LibraryCheck checkLibraries(std::span<const std::uint8_t> program, std::string_view programDir) {
    LibraryCheck result;
    Resolver resolver;
    Object main;
    main.origin = programDir;
    std::string interpreter;
    Source file(program);
    Elf64_Ehdr header;
    if (!file.read(0, header) || (header.e_type != ET_EXEC && header.e_type != ET_DYN) ||
        !readObject(file, main, &interpreter))
        return result;
    if (!interpreter.empty() && !resolver.loadable(interpreter))
        result.missing.push_back(interpreter);
    resolver.objects.push_back(std::move(main));
    // Breadth first, as ld.so maps dependencies; `objects` grows while we walk it.
    for (std::size_t i = 0; i < resolver.objects.size(); ++i) {
        for (std::size_t k = 0; k < resolver.objects[i].needed.size(); ++k) {
            const std::string name = resolver.objects[i].needed[k]; // a copy: resolving appends objects
            if (resolver.firstMeeting(name) && resolver.resolve(name, int(i)) < Found::Again)
                result.missing.push_back(name);
        }
    }
    result.ok = result.missing.empty();
    return result;
}

} // namespace quillary::launcher
