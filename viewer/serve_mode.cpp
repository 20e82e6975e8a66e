#include "serve_mode.h"

#include <cstdio>

namespace bookview {

int runServeMode(int, char**) {
    std::fputs("This eBook cannot serve its pages yet.\n", stderr);
    return 1;
}

} // namespace bookview
