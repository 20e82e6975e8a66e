// Entry of quillary, the eBook creator.
#include <cstdio>

int main(int, char**) {
    std::puts("Quillary: the eBook compiler is not built yet.");
    return 0;
}
