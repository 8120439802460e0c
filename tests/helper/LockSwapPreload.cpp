// Loaded into the helper with LD_PRELOAD by the tests: stands in for someone
// who can write beside the output folder and puts another folder in its place
// the moment the helper has locked it. Once an exclusive lock on the folder
// named by TESSARO_SWAP_AFTER_LOCK is taken, that folder is renamed to the
// same name with ".locked" added and an empty folder takes its name.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" int flock(int fd, int operation)
{
    using Flock = int (*)(int, int);
    static const auto realFlock = reinterpret_cast<Flock>(dlsym(RTLD_NEXT, "flock"));
    static bool swapped = false;
    const int result = realFlock(fd, operation);
    const char *target = std::getenv("TESSARO_SWAP_AFTER_LOCK");
    if (result != 0 || swapped || !target || (operation & LOCK_EX) == 0)
        return result;
    char link[64];
    char path[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = ::readlink(link, path, sizeof path - 1);
    if (length <= 0)
        return result;
    path[length] = '\0';
    if (std::strcmp(path, target) != 0)
        return result;
    swapped = true;
    const int savedErrno = errno;
    char aside[PATH_MAX];
    std::snprintf(aside, sizeof aside, "%s.locked", target);
    if (::rename(target, aside) == 0)
        ::mkdir(target, 0700);
    errno = savedErrno;
    return result;
}
