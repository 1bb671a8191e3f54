// Preloaded into open_race_probe: the first time the program opens the
// path named by QUIREPANE_SWAP_TO, the entry QUIREPANE_SWAP_FROM (a FIFO) is
// renamed over it just before the open, as if another process had swapped
// it in after any check the program made on the path. Every other call
// passes through.

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>

namespace {

bool swapped = false;

void swapBefore(const char *path)
{
    const char *from = std::getenv("QUIREPANE_SWAP_FROM");
    const char *to = std::getenv("QUIREPANE_SWAP_TO");
    if (swapped || !from || !to || !path || std::strcmp(path, to) != 0)
        return;
    swapped = true;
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
