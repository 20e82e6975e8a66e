// Stands in for the desktop's opener (xdg-open) in the window's tests: appends one line to the file
// named by FAKE_OPENER_LOG, "ADDRESS<tab>DESCRIPTORS", the descriptors it was started with, by number.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<int> open;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (const dirent* entry = ::readdir(dir)) {
            const int fd = std::atoi(entry->d_name);
            if (entry->d_name[0] != '.' && fd != ::dirfd(dir))
                open.push_back(fd);
        }
        ::closedir(dir);
    }
    std::sort(open.begin(), open.end());
    std::string line = argc > 1 ? argv[1] : "";
    line += '\t';
    for (std::size_t i = 0; i < open.size(); ++i) {
        if (i)
            line += ',';
        line += std::to_string(open[i]);
    }
    line += '\n';
    const char* log = std::getenv("FAKE_OPENER_LOG");
    if (!log)
        return 2;
    // One write of the whole line: two openers at once never mix their lines.
    const int fd = ::open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 || ::write(fd, line.data(), line.size()) != ssize_t(line.size()))
        return 1;
    ::close(fd);
    return 0;
}
