#include "PdfPrintFile.h"

#include "WholeFile.h"
#include "model/saving/FileReplacement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// In the window's language, as every save's reason.
QString systemReason(int code)
{
    return saveFailureText(std::error_code(code != 0 ? code : EIO, std::generic_category()));
}

bool readAt(int fd, std::uint64_t offset, char* into, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::pread(fd, into, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        into += n;
        offset += static_cast<std::uint64_t>(n);
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

std::size_t skipBlanks(std::string_view text, std::size_t at)
{
    while (at < text.size() && (text[at] == ' ' || text[at] == '\r' || text[at] == '\n' || text[at] == '\t'))
        ++at;
    return at;
}

// The whole number at `at` in text; `at` moves past it.
std::optional<std::uint64_t> numberAt(std::string_view text, std::size_t& at)
{
    std::uint64_t value = 0;
    const char* begin = text.data() + std::min(at, text.size());
    const auto [end, error] = std::from_chars(begin, text.data() + text.size(), value);
    if (error != std::errc() || end == begin)
        return std::nullopt;
    at = std::size_t(end - text.data());
    return value;
}

// Up to count bytes of the file from offset; "" when it has none there.
std::string bytesAt(int fd, std::uint64_t fileSize, std::uint64_t offset, std::size_t count)
{
    if (offset >= fileSize)
        return {};
    std::string bytes(std::size_t(std::min<std::uint64_t>(count, fileSize - offset)), '\0');
    return readAt(fd, offset, bytes.data(), bytes.size()) ? bytes : std::string();
}

// Qt ends its PDF with "startxref", the offset of its cross-reference table
// and "%%EOF"; the offsets count the bytes Qt meant to write, so a file that
// lost bytes anywhere before the table no longer has the table there, and one
// that lost bytes in the table has no trailer right after its entries.
bool wholePdf(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return false;
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (bytesAt(fd, size, 0, 5) != "%PDF-")
        return false;
    const std::string tail = bytesAt(fd, size, size - std::min<std::uint64_t>(size, 1024), 1024);
    std::size_t at = tail.rfind("startxref");
    if (at == std::string::npos)
        return false;
    at = skipBlanks(tail, at + 9);
    const std::optional<std::uint64_t> table = numberAt(tail, at);
    at = skipBlanks(tail, at);
    if (!table || tail.compare(at, 5, "%%EOF") != 0 || skipBlanks(tail, at + 5) != tail.size())
        return false;
    // "xref", its one section "0 n", n entries of 20 bytes each, then the trailer.
    const std::string section = bytesAt(fd, size, *table, 64);
    if (section.compare(0, 4, "xref") != 0)
        return false;
    at = skipBlanks(section, 4);
    const std::optional<std::uint64_t> first = numberAt(section, at);
    at = skipBlanks(section, at);
    const std::optional<std::uint64_t> entries = numberAt(section, at);
    if (first != 0u || !entries || *entries > size / 20)
        return false;
    at = skipBlanks(section, at);
    return bytesAt(fd, size, *table + at + *entries * 20, 7) == "trailer";
}

// Qt keeps the system's answer to its failed writes to itself. The disk that
// refused the end of the PDF refuses more bytes at the end of the temporary
// file (which goes right after) for the same reason; a disk that takes them
// again gives no reason of its own, and the failure is the device's.
QString whyTheFileStopped(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0)
        return systemReason(errno);
    static const char zeros[65536] = {};
    int code = EIO;
    for (int block = 0; block < 64;) {
        const ssize_t n = ::write(fd, zeros, sizeof zeros);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            code = errno;
            break;
        }
        ++block;
    }
    ::close(fd);
    return systemReason(code);
}

// A device or a pipe named as the PDF (/dev/full, a FIFO) has no old file to
// keep and cannot be renamed over: it gets the whole PDF written into it, and
// its refusal is the system's.
QString copyInto(const std::string& from, const std::string& target)
{
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return systemReason(errno);
    // A pipe nobody reads is refused at once rather than waited on.
    const int out = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (out < 0) {
        const int code = errno;
        ::close(in);
        return systemReason(code);
    }
    ::fcntl(out, F_SETFL, ::fcntl(out, F_GETFL) & ~O_NONBLOCK);
    static char block[65536];
    int code = 0;
    for (;;) {
        const ssize_t n = ::read(in, block, sizeof block);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            code = n < 0 ? errno : 0;
            break;
        }
        if (!FileReplacement::writeAll(out, block, std::size_t(n))) {
            code = errno;
            break;
        }
    }
    ::close(in);
    if (::close(out) != 0 && code == 0)
        code = errno;
    return code == 0 ? QString() : systemReason(code);
}

} // namespace

PdfPrintFile::PdfPrintFile(QPrinter& printer) : printer_(printer)
{
    if (printer.outputFormat() != QPrinter::PdfFormat || printer.outputFileName().isEmpty()) {
        done_ = true;
        return;
    }
    target_ = printer.outputFileName();
    const std::string target = QFile::encodeName(target_).toStdString();
    struct stat st {};
    intoDevice_ = ::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
    // A device's folder (/dev) takes no file of ours; the PDF is made among
    // the temporary files and then written into the device.
    const std::string beside =
        intoDevice_ ? QFile::encodeName(QDir(QDir::tempPath()).filePath(QFileInfo(target_).fileName())).toStdString()
                    : target;
    const FileReplacement::Temporary file = FileReplacement::createBeside(beside);
    if (file.fd < 0) {
        reason_ = systemReason(errno);
        ready_ = false;
        done_ = true;
        return;
    }
    // Qt's PDF writer opens the file by its name.
    ::close(file.fd);
    temporary_ = file.path;
    printer.setOutputFileName(QFile::decodeName(QByteArray::fromStdString(temporary_)));
}

PdfPrintFile::~PdfPrintFile()
{
    if (done_)
        return;
    giveBackName();
    FileReplacement::removeTemporary(temporary_);
}

void PdfPrintFile::giveBackName()
{
    if (!temporary_.empty() && printer_.outputFileName() != target_)
        printer_.setOutputFileName(target_);
}

bool PdfPrintFile::commit()
{
    if (done_)
        return ready_ && reason_.isEmpty();
    done_ = true;
    giveBackName();
    const std::string target = QFile::encodeName(target_).toStdString();
    QString why;
    const int fd = ::open(temporary_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) { // NOLINT(bugprone-branch-clone): each step runs only when the one before went well
        why = systemReason(errno);
    } else if (!wholePdf(fd)) {
        ::close(fd);
        why = whyTheFileStopped(temporary_);
    } else if (intoDevice_) {
        ::close(fd);
        why = copyInto(temporary_, target);
    } else if (!FileReplacement::syncAndClose(fd)) {
        why = systemReason(errno);
    } else if (!FileReplacement::replaceAll({{temporary_, target}})) {
        why = systemReason(errno);
    }
    // A PDF renamed into place took the temporary name with it.
    if (intoDevice_ || !why.isEmpty())
        FileReplacement::removeTemporary(temporary_);
    reason_ = why;
    return why.isEmpty();
}

bool PdfPrintFile::isWholePdf(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool whole = wholePdf(fd);
    ::close(fd);
    return whole;
}
