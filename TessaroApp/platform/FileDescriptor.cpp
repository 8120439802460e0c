/*
 * Move assignment closes the old descriptor first; close() gives ::close's result, or 0 when
 * nothing was open.
 */
#include "platform/FileDescriptor.h"

#include <unistd.h>

FileDescriptor &FileDescriptor::operator=(FileDescriptor &&other) noexcept
{
    if (this != &other)
        reset(other.release());
    return *this;
}

int FileDescriptor::close()
{
    const int fd = std::exchange(m_fd, -1);
    return fd >= 0 ? ::close(fd) : 0;
}
