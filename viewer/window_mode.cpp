#include "window_mode.h"

#include <cstdio>

namespace bookview {

int runWindow(int, char**) {
    std::fputs("This eBook cannot open its window yet.\n", stderr);
    return 1;
}

} // namespace bookview
