#pragma once

// Counts the opens of one file through the kernel's notices of the file
// system (inotify), whoever opens it and by whatever call: fopen, a stream,
// open itself. The kernel merges a notice into the one before when the two
// are alike and the first is still unread, so the file's folder is watched
// too: each open gives a notice of the folder's between two of the file's.

#include <sys/inotify.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <string>

class OpenCount {
public:
    explicit OpenCount(const std::string& path)
        : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
          file_(fd_ < 0 ? -1 : inotify_add_watch(fd_, path.c_str(), IN_OPEN)),
          folder_(fd_ < 0 ? -1 : inotify_add_watch(fd_, std::filesystem::path(path).parent_path().c_str(), IN_OPEN))
    {
    }
    ~OpenCount()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    OpenCount(const OpenCount&) = delete;
    OpenCount& operator=(const OpenCount&) = delete;

    // Whether the file and its folder are watched.
    bool watching() const { return file_ >= 0 && folder_ >= 0; }

    // The opens noticed since the count began or since the last call.
    int opens()
    {
        int count = 0;
        alignas(inotify_event) char buffer[1 << 16];
        for (;;) {
            const ssize_t got = ::read(fd_, buffer, sizeof buffer);
            if (got <= 0)
                break;
            for (std::size_t at = 0; at < std::size_t(got);) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->wd == file_ && (event->mask & IN_OPEN))
                    ++count;
                at += sizeof(inotify_event) + event->len;
            }
        }
        return count;
    }

private:
    int fd_;
    int file_;
    int folder_;
};
