// Preloaded into test_save_flush: makes the flush to disk (fdatasync, fsync)
// and the close of files under a folder fail with EIO, as a failing disk or
// a network file system does. It acts only while QUIREPANE_FAIL_IO names the
// calls to fail ("fdatasync", "close", or both separated by a comma) and
// QUIREPANE_FAIL_DIR the folder; otherwise the calls pass through.

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

namespace {

bool failing(const char *call, int fd)
{
    const char *calls = std::getenv("QUIREPANE_FAIL_IO");
    const char *folder = std::getenv("QUIREPANE_FAIL_DIR");
    if (!calls || !folder || !*folder || !std::strstr(calls, call))
        return false;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[PATH_MAX];
    const ssize_t length = ::readlink(link, target, sizeof target - 1);
    if (length <= 0)
        return false;
    target[length] = '\0';
    const size_t prefix = std::strlen(folder);
    return std::strncmp(target, folder, prefix) == 0 && target[prefix] == '/';
}

template <typename Function>
Function next(const char *name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

int fdatasync(int fd)
{
    static const auto real = next<int (*)(int)>("fdatasync");
    if (failing("fdatasync", fd)) {
        errno = EIO;
        return -1;
    }
    return real(fd);
}

int fsync(int fd)
{
    static const auto real = next<int (*)(int)>("fsync");
    if (failing("fdatasync", fd)) {
        errno = EIO;
        return -1;
    }
    return real(fd);
}

// Like Linux on a deferred write error: the descriptor is released, the
// call reports EIO.
int close(int fd)
{
    static const auto real = next<int (*)(int)>("close");
    const bool fail = failing("close", fd);
    const int result = real(fd);
    if (fail) {
        errno = EIO;
        return -1;
    }
    return result;
}

} // extern "C"
