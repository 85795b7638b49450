/*
 * The constructor maps the whole file read-only and the destructor unmaps it, so pointers from
 * bytes() hold only while the object lives; the static readers take such pointers and check no
 * bounds.
 */
#pragma once

// A file mapped into memory for the plain decodes the readers are held to,
// and the little-endian values of its records.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

class MappedFile {
public:
    explicit MappedFile(const std::string& path)
    {
        const int fd = open(path.c_str(), O_RDONLY);
        if (fd < 0)
            return;
        struct stat st {};
        // An empty file stays unmapped, since mmap refuses a length of zero; it then looks like a
        // failed open, null with size 0.
        if (fstat(fd, &st) == 0 && st.st_size > 0) {
            void* mapped = mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
            if (mapped != MAP_FAILED) {
                bytes_ = static_cast<const unsigned char*>(mapped);
                size_ = static_cast<std::size_t>(st.st_size);
            }
        }
        // The mapping outlives its descriptor.
        close(fd);
    }
    ~MappedFile()
    {
        if (bytes_)
            munmap(const_cast<unsigned char*>(bytes_), size_);
    }
    // A copy would unmap the same range twice.
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // nullptr when the file could not be mapped.
    const unsigned char* bytes() const { return bytes_; }
    std::size_t size() const { return size_; }

    // Needs four readable bytes at any alignment; FE FF FF FF gives -2.
    static std::int32_t longAt(const unsigned char* p)
    {
        return static_cast<std::int32_t>(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                                         std::uint32_t(p[3]) << 24);
    }
    static float singleAt(const unsigned char* p)
    {
        // The bits are copied, not converted: 00 00 80 3F gives 1.0.
        const auto bits = static_cast<std::uint32_t>(longAt(p));
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }

private:
    const unsigned char* bytes_ = nullptr;
    std::size_t size_ = 0;
};
