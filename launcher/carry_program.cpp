// quillary_carry PROGRAM PACKED: writes PROGRAM as the launcher carries it: its size as four
// little-endian bytes, then its bytes compressed with zlib at the strongest level.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: quillary_carry PROGRAM PACKED\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<unsigned char> program{std::istreambuf_iterator<char>(in), {}};
    if (!in.is_open() || in.bad() || program.empty() || program.size() > 0xffffffffu) {
        std::fprintf(stderr, "quillary_carry: cannot read %s\n", argv[1]);
        return 1;
    }
    uLongf packedSize = compressBound(static_cast<uLong>(program.size()));
    std::vector<unsigned char> packed(4 + packedSize);
    const auto size = static_cast<std::uint32_t>(program.size());
    for (int i = 0; i < 4; ++i)
        packed[static_cast<std::size_t>(i)] = static_cast<unsigned char>(size >> (8 * i));
    if (compress2(packed.data() + 4, &packedSize, program.data(), static_cast<uLong>(program.size()), 9) != Z_OK) {
        std::fprintf(stderr, "quillary_carry: cannot compress %s\n", argv[1]);
        return 1;
    }
    packed.resize(4 + packedSize);
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(packed.data()), static_cast<std::streamsize>(packed.size()));
    if (!out.flush()) {
        std::fprintf(stderr, "quillary_carry: cannot write %s\n", argv[2]);
        return 1;
    }
    std::printf("quillary_carry: window program %u bytes, carried in %zu\n", size, packed.size());
    return 0;
}
