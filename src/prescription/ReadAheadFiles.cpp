#include "ReadAheadFiles.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

struct WindowedFile {
    int fd = -1;
    std::uint64_t size = 0;     // as the file was when opened
    std::uint64_t position = 0; // may lie past the end, as a seek allows
    std::uint64_t windowStart = 0;
    std::size_t windowLength = 0;
    std::vector<char> window;
};

WindowedFile* fileOf(SAFile file)
{
    return reinterpret_cast<WindowedFile*>(file);
}

// Reads up to length bytes at offset, as many as the file holds there.
std::size_t readAt(int fd, char* to, std::size_t length, std::uint64_t offset)
{
    std::size_t done = 0;
    while (done < length) {
        if (offset + done > std::uint64_t(std::numeric_limits<off_t>::max()))
            break;
        const ssize_t n = ::pread(fd, to + done, length - done, off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += std::size_t(n);
    }
    return done;
}

SAFile openFile(const char* name, const char* access)
{
    if (!name || !access || std::strpbrk(access, "wa+"))
        return nullptr;
    const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    auto* f = new (std::nothrow) WindowedFile;
    if (!f) {
        ::close(fd);
        return nullptr;
    }
    f->fd = fd;
    f->size = std::uint64_t(st.st_size);
    return reinterpret_cast<SAFile>(f);
}

SAOffset readFile(void* to, SAOffset size, SAOffset count, SAFile file)
{
    WindowedFile* f = fileOf(file);
    if (!f || size == 0 || count == 0)
        return 0;
    if (count > std::numeric_limits<SAOffset>::max() / size)
        return 0;
    const std::uint64_t wanted = std::uint64_t(size) * count;
    char* out = static_cast<char*>(to);
    std::uint64_t done = 0;
    while (done < wanted) {
        const std::uint64_t at = f->position;
        if (at >= f->windowStart && at < f->windowStart + f->windowLength) {
            const std::uint64_t inWindow = f->windowStart + f->windowLength - at;
            const std::uint64_t n = inWindow < wanted - done ? inWindow : wanted - done;
            std::memcpy(out + done, f->window.data() + (at - f->windowStart), std::size_t(n));
            done += n;
            f->position += n;
            continue;
        }
        const std::uint64_t left = wanted - done;
        if (left >= ReadAheadFiles::WindowSize) {
            // a read as large as the window goes straight to its caller
            const std::size_t n = readAt(f->fd, out + done, std::size_t(left), at);
            done += n;
            f->position += n;
            break;
        }
        // A small file needs no window of the whole size: its zeroed pages
        // would cost more than its reads. Past the size seen at the open (a
        // file that grew) the window just refills more often.
        const std::uint64_t small = f->size < 4096 ? 4096 : f->size;
        const std::size_t windowSize =
            std::size_t(small < ReadAheadFiles::WindowSize ? small : ReadAheadFiles::WindowSize);
        try {
            f->window.resize(windowSize);
        } catch (const std::bad_alloc&) {
            break;
        }
        f->windowStart = at;
        f->windowLength = readAt(f->fd, f->window.data(), f->window.size(), at);
        if (f->windowLength == 0)
            break;
    }
    // as fread answers: the whole items read
    return SAOffset(done / size);
}

SAOffset writeFile(void*, SAOffset, SAOffset, SAFile)
{
    return 0;
}

SAOffset seekFile(SAFile file, SAOffset offset, int whence)
{
    WindowedFile* f = fileOf(file);
    if (!f)
        return SAOffset(-1);
    switch (whence) {
    case SEEK_SET: f->position = offset; return 0;
    case SEEK_CUR: f->position += offset; return 0;
    case SEEK_END: f->position = f->size + offset; return 0;
    default: return SAOffset(-1);
    }
}

SAOffset tellFile(SAFile file)
{
    const WindowedFile* f = fileOf(file);
    return f ? SAOffset(f->position) : SAOffset(-1);
}

int flushFile(SAFile)
{
    return 0;
}

int closeFile(SAFile file)
{
    WindowedFile* f = fileOf(file);
    if (!f)
        return EOF;
    const int result = ::close(f->fd);
    delete f;
    return result == 0 ? 0 : EOF;
}

} // namespace

namespace ReadAheadFiles {

SAHooks hooks(void (*error)(const char* message))
{
    SAHooks h;
    SASetupDefaultHooks(&h);
    h.FOpen = openFile;
    h.FRead = readFile;
    h.FWrite = writeFile;
    h.FSeek = seekFile;
    h.FTell = tellFile;
    h.FFlush = flushFile;
    h.FClose = closeFile;
    h.Error = error;
    return h;
}

} // namespace ReadAheadFiles
