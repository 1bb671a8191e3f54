// Preloaded into test_spool_faults: makes the writes, flushes and renames
// of chosen files fail, as a full or failing disk does. It acts only while
// QUIREPANE_FAIL_SPOOL names the calls to fail ("write", "sync", "rename",
// separated by commas) and QUIREPANE_FAIL_NAME a part of the names of the
// files they fail for (".job-counter": the job counter and its temporary
// copies; ".part": job files being written); otherwise the calls pass
// through. Writes fail with ENOSPC, flushes and renames with EIO.

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace {

bool failingName(const char *call, const char *path)
{
    const char *calls = std::getenv("QUIREPANE_FAIL_SPOOL");
    const char *name = std::getenv("QUIREPANE_FAIL_NAME");
    if (!calls || !name || !*name || !path || !std::strstr(calls, call))
        return false;
    const char *base = std::strrchr(path, '/');
    return std::strstr(base ? base + 1 : path, name) != nullptr;
}

bool failingFd(const char *call, int fd)
{
    if (!std::getenv("QUIREPANE_FAIL_SPOOL"))
        return false;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[PATH_MAX];
    const ssize_t length = ::readlink(link, target, sizeof target - 1);
    if (length <= 0)
        return false;
    target[length] = '\0';
    return failingName(call, target);
}

template <typename Function>
Function next(const char *name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

int fail(int error)
{
    errno = error;
    return -1;
}

} // namespace

extern "C" {

ssize_t write(int fd, const void *data, size_t length)
{
    static const auto real = next<ssize_t (*)(int, const void *, size_t)>("write");
    if (failingFd("write", fd))
        return fail(ENOSPC);
    return real(fd, data, length);
}

int fdatasync(int fd)
{
    static const auto real = next<int (*)(int)>("fdatasync");
    if (failingFd("sync", fd))
        return fail(EIO);
    return real(fd);
}

int fsync(int fd)
{
    static const auto real = next<int (*)(int)>("fsync");
    if (failingFd("sync", fd))
        return fail(EIO);
    return real(fd);
}

int rename(const char *from, const char *to)
{
    static const auto real = next<int (*)(const char *, const char *)>("rename");
    if (failingName("rename", from))
        return fail(EIO);
    return real(from, to);
}

int renameat(int fromDir, const char *from, int toDir, const char *to)
{
    static const auto real = next<int (*)(int, const char *, int, const char *)>("renameat");
    if (failingName("rename", from))
        return fail(EIO);
    return real(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char *from, int toDir, const char *to, unsigned int flags)
{
    static const auto real =
        next<int (*)(int, const char *, int, const char *, unsigned int)>("renameat2");
    if (failingName("rename", from))
        return fail(EIO);
    return real(fromDir, from, toDir, to, flags);
}

// A rename may be made as a link to the new name and the removal of the old.
int link(const char *from, const char *to)
{
    static const auto real = next<int (*)(const char *, const char *)>("link");
    if (failingName("rename", from))
        return fail(EIO);
    return real(from, to);
}

int linkat(int fromDir, const char *from, int toDir, const char *to, int flags)
{
    static const auto real = next<int (*)(int, const char *, int, const char *, int)>("linkat");
    if (failingName("rename", from))
        return fail(EIO);
    return real(fromDir, from, toDir, to, flags);
}

} // extern "C"
