#pragma once

#include <utility>

// Owns an open file descriptor and closes it when it goes out of scope;
// moving hands it over.
class FileDescriptor
{
public:
    explicit FileDescriptor(int fd = -1) : m_fd(fd) {}
    FileDescriptor(FileDescriptor &&other) noexcept : m_fd(other.release()) {}
    FileDescriptor &operator=(FileDescriptor &&other) noexcept;
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    ~FileDescriptor() { close(); }

    int get() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }
    void reset(int fd)
    {
        close();
        m_fd = fd;
    }
    // Hands the descriptor over without closing it.
    int release() { return std::exchange(m_fd, -1); }
    // Closes now and reports the error a delayed write may only show here.
    int close();

private:
    int m_fd;
};
