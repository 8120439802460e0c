// Loaded into the helper with LD_PRELOAD by the tests: stands in for a
// library that prints to standard output while the helper works. Every JPEG
// decompressor the helper creates first prints a message, half of it without
// an end of line, then libjpeg's own function does the work.
#include <cstddef>
#include <cstdio>
#include <dlfcn.h>

extern "C" void jpeg_CreateDecompress(void *info, int version, std::size_t size)
{
    using Create = void (*)(void *, int, std::size_t);
    static const auto create = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "jpeg_CreateDecompress"));
    std::printf("stdout chatter from a library\n");
    std::printf("glued ");
    std::fflush(stdout);
    create(info, version, size);
}
