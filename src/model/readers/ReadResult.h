#pragma once

// What a reader answers for a file it was asked to read: the file read, or the
// reason why it was not. The reader tells no failure itself; whoever asked (the
// window, a command, a tool) decides whether and how the reason is told.

#include "model/files/File.h"

#include <exception>
#include <string>
#include <utility>
#include <variant>

struct ReadReason {
    enum class Kind {
        // Nothing at the path.
        NoSuchFile,
        // A folder, or a file that cannot be opened or whose bytes cannot be
        // read.
        CannotRead,
        // Its bytes are no work record.
        NotAWorkRecord,
        // A ".pre" file that is no prescription grid.
        NotAGrid,
        // A work record of more channels than the program reads; `most` is
        // the most it reads.
        TooManyChannels,
        // The user cancelled a prompt of the read.
        Cancelled,
        // Read through, with nothing in it to show.
        NothingToShow,
        // An error while reading (memory, the device): `error` is the error
        // itself, for a caller that raises it again, and `detail` its text.
        Failed,
    };

    Kind kind = Kind::Failed;
    std::string path;
    int most = 0;
    std::string detail;
    std::exception_ptr error;

    // The reason of the kind for the file at path.
    static ReadReason of(Kind kind, std::string path)
    {
        ReadReason reason;
        reason.kind = kind;
        reason.path = std::move(path);
        return reason;
    }
    // The error being handled, inside its catch, as the reason the file at
    // path was not read.
    static ReadReason failedWith(std::string path)
    {
        ReadReason reason = of(Kind::Failed, std::move(path));
        reason.error = std::current_exception();
        try {
            if (reason.error)
                std::rethrow_exception(reason.error);
        } catch (const std::exception& e) {
            reason.detail = e.what();
        } catch (...) {
        }
        return reason;
    }

    bool operator==(const ReadReason&) const = default;
};

class ReadResult {
public:
    // A file read; a null file is nothing to show.
    ReadResult(FilePtr file)
        : value_(file ? std::variant<FilePtr, ReadReason>(std::move(file))
                      : std::variant<FilePtr, ReadReason>(ReadReason::of(ReadReason::Kind::NothingToShow, {})))
    {
    }
    ReadResult(ReadReason reason) : value_(std::move(reason)) {}

    explicit operator bool() const { return value_.index() == 0; }
    // The file read; nullptr when it was not read.
    FilePtr file() const
    {
        const FilePtr* file = std::get_if<FilePtr>(&value_);
        return file ? *file : nullptr;
    }
    // Why it was not read; only when it was not.
    const ReadReason& reason() const { return std::get<ReadReason>(value_); }

private:
    std::variant<FilePtr, ReadReason> value_;
};
