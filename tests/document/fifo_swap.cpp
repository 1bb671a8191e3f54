// Preloaded into open_race_probe: the first time the program opens the
// path named by QUIREPANE_SWAP_TO (or, with QUIREPANE_SWAP_AT=n, the n-th
// time), the entry QUIREPANE_SWAP_FROM (a FIFO, or another file) is renamed
// over it just before that open, as if another process had swapped it in
// after any check the program made on the path. Every other call passes
// through.

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>

namespace {

// The opens of the path so far (the program's threads open it too).
std::atomic<int> opens{0};

void swapBefore(const char *path)
{
    const char *from = std::getenv("QUIREPANE_SWAP_FROM");
    const char *to = std::getenv("QUIREPANE_SWAP_TO");
    if (!from || !to || !path || std::strcmp(path, to) != 0)
        return;
    const char *at = std::getenv("QUIREPANE_SWAP_AT");
    const int swapAt = at ? std::atoi(at) : 1;
    if (++opens == swapAt)
        std::rename(from, to);
}

template <typename Function>
Function next(const char *name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

mode_t modeOf(int flags, va_list arguments)
{
    return (flags & (O_CREAT | O_TMPFILE)) ? mode_t(va_arg(arguments, int)) : 0;
}

} // namespace

extern "C" {

int open(const char *path, int flags, ...)
{
    static const auto real = next<int (*)(const char *, int, ...)>("open");
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    swapBefore(path);
    return real(path, flags, mode);
}

int open64(const char *path, int flags, ...)
{
    static const auto real = next<int (*)(const char *, int, ...)>("open64");
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    swapBefore(path);
    return real(path, flags, mode);
}

int openat(int folder, const char *path, int flags, ...)
{
    static const auto real = next<int (*)(int, const char *, int, ...)>("openat");
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    swapBefore(path);
    return real(folder, path, flags, mode);
}

int openat64(int folder, const char *path, int flags, ...)
{
    static const auto real = next<int (*)(int, const char *, int, ...)>("openat64");
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    swapBefore(path);
    return real(folder, path, flags, mode);
}

FILE *fopen(const char *path, const char *how)
{
    static const auto real = next<FILE *(*)(const char *, const char *)>("fopen");
    swapBefore(path);
    return real(path, how);
}

FILE *fopen64(const char *path, const char *how)
{
    static const auto real = next<FILE *(*)(const char *, const char *)>("fopen64");
    swapBefore(path);
    return real(path, how);
}

} // extern "C"
