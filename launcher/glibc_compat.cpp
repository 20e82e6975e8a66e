// Lets the launcher start on every glibc from 2.17 on (CentOS 7, Debian 8 and everything newer), although it
// is built against a much newer one. The link (see CMakeLists.txt) redirects the few references that would
// bind to a symbol version newer than 2.17 to the stand-ins below; each one reaches the same function
// through an entry every glibc since 2.17 has, or does the small job itself.
//
// Only the launcher links this file, and only on x86-64 (the one place the versions below are right).
#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

extern "C" {

// -- Program start. The start-up code of glibc 2.34 and later calls __libc_start_main@GLIBC_2.34, which
// runs the program's constructors itself and passes no init function. Every glibc also has the older
// entry, which runs the constructors through the init function it is given: the one below does what the
// start-up code of older glibc did (the pre-init array is the dynamic loader's job in both).

using MainFunction = int (*)(int, char**, char**);
using InitFunction = void (*)(int, char**, char**);

int quillary_libc_start_main(MainFunction main, int argc, char** argv, InitFunction init, void (*fini)(),
                             void (*rtldFini)(), void* stackEnd);
__asm__(".symver quillary_libc_start_main,__libc_start_main@GLIBC_2.2.5");

void _init();
extern InitFunction __init_array_start[] __attribute__((visibility("hidden")));
extern InitFunction __init_array_end[] __attribute__((visibility("hidden")));

static void runConstructors(int argc, char** argv, char** environment) {
    _init();
    for (InitFunction* constructor = __init_array_start; constructor != __init_array_end; ++constructor)
        (*constructor)(argc, argv, environment);
}

int __wrap___libc_start_main(MainFunction main, int argc, char** argv, InitFunction init, void (*fini)(),
                             void (*rtldFini)(), void* stackEnd) {
    // Start-up code of an older glibc passes its own init function: it runs the constructors already.
    return quillary_libc_start_main(main, argc, argv, init ? init : runConstructors, fini, rtldFini, stackEnd);
}

// -- Whether other threads may run. The C++ library asks before it spares itself an atomic operation;
// glibc 2.32 and later keep the answer in this variable. "Perhaps" is always a safe answer.
char __wrap___libc_single_threaded = 0;

// -- Where the unwinder finds an object's exception tables (glibc 2.35). dl_iterate_phdr has told
// it since glibc 2.2.5; exceptions are rare in the launcher, so walking the few loaded objects costs
// nothing that matters.
struct FoundObject {
    std::uintptr_t address;
    dl_find_object* result;
    bool found;
};

static int findObject(dl_phdr_info* info, std::size_t, void* data) {
    auto* wanted = static_cast<FoundObject*>(data);
    std::uintptr_t begin = UINTPTR_MAX, end = 0;
    const void* exceptionTables = nullptr;
    bool holds = false;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        const std::uintptr_t at = info->dlpi_addr + header.p_vaddr;
        if (header.p_type == PT_LOAD) {
            holds = holds || (wanted->address >= at && wanted->address - at < header.p_memsz);
            begin = at < begin ? at : begin;
            end = at + header.p_memsz > end ? at + header.p_memsz : end;
        } else if (header.p_type == PT_GNU_EH_FRAME) {
            exceptionTables = reinterpret_cast<const void*>(at);
        }
    }
    if (!holds)
        return 0;
    *wanted->result = {};
    wanted->result->dlfo_map_start = reinterpret_cast<void*>(begin);
    wanted->result->dlfo_map_end = reinterpret_cast<void*>(end);
    wanted->result->dlfo_eh_frame = const_cast<void*>(exceptionTables);
    wanted->found = true;
    return 1;
}

int __wrap__dl_find_object(void* address, dl_find_object* result) {
    FoundObject wanted{reinterpret_cast<std::uintptr_t>(address), result, false};
    dl_iterate_phdr(findObject, &wanted);
    return wanted.found ? 0 : -1;
}

// -- pthread_once and __pthread_key_create (defaults of version 2.34): libgcc's unwinder refers to them
// weakly, only to learn whether the program runs threads. The link renames those references to names
// nothing defines, so they stay null on every system, as they are on any glibc before 2.34 in a program
// that does not link libpthread: the launcher runs one thread.

// -- Two system calls glibc wrapped late: fstat became a function of its own in 2.33 (before, an inline
// over __fxstat), memfd_create came in 2.27. The kernel's struct stat is glibc's on x86-64. A kernel
// without memfd_create (before 3.17) answers ENOSYS, and the launcher opens the book in the browser.
int __wrap_fstat(int descriptor, struct stat* status) {
    return static_cast<int>(::syscall(SYS_fstat, descriptor, status));
}

int __wrap_memfd_create(const char* name, unsigned int flags) {
    return static_cast<int>(::syscall(SYS_memfd_create, name, flags));
}

} // extern "C"
