#pragma once

// A file written beside its target under a fresh name of its own and put in
// place by a rename only once it is complete and on the disk, so that a failed
// or cancelled write never leaves a half-written file where a good one stood.
// The temporary file is removed when the object goes without a successful
// commit().
//
// Nothing here throws: every step records the first failure, later writes do
// nothing, and commit() then refuses. Writers that report failures as errors
// use throwOnFailure().

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

class ReplacingFile {
public:
    enum class Failure {
        None,
        Create,    // the temporary file could not be made
        Write,     // a write or the final flush failed
        Rename,    // the complete file could not take the target's place
        Abandoned, // abandon() was called
    };

    // Creates the temporary file; ok() tells whether that worked.
    explicit ReplacingFile(std::string target);
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    // Removes the temporary file unless commit() put it in place.
    ~ReplacingFile();

    // True while nothing has failed (and after a successful commit).
    bool ok() const { return failure_ == Failure::None; }
    Failure failure() const { return failure_; }
    // The system's error of the first failure (the folder is not there, the
    // disk is full, the target is a folder); none while ok().
    std::error_code error() const { return error_; }
    bool committed() const { return committed_; }
    const std::string& target() const { return target_; }
    const std::string& temporaryPath() const { return temporary_; }

    void write(std::string_view bytes);
    void write(const void* data, std::size_t size);

    // Writes out the last bytes, syncs and closes the temporary file, and
    // renames it over the target. False, with the temporary file removed and
    // the target untouched, when anything failed before or during it, or when
    // the file was already committed or abandoned.
    bool commit();
    // Puts several files in place together (commit() of each, all or none):
    // when one fails, every target keeps its old file and no temporary file
    // remains.
    static bool commitAll(const std::vector<ReplacingFile*>& files);
    // Closes and removes the temporary file; the target stays as it was.
    void abandon();

    // Writes bytes as the whole new content of target, in one step: the
    // system's (or the replacement's) error when the target keeps its old file.
    static std::error_code saveWhole(const std::string& target, std::string_view bytes);

    // Throws the first failure as a std::system_error of error(), its text
    // naming the target. Does nothing while ok().
    void throwOnFailure() const;

private:
    // Everything before the rename; false (and the file closed) on failure.
    bool finishWriting();
    bool flush();
    // Bytes to the temporary file, the failure recorded.
    void writeOut(const void* data, std::size_t size);
    // Records the first failure, with the system's error number of the step
    // (an input/output error where the step set none).
    void fail(Failure failure, int systemError);
    void fail(Failure failure, std::error_code error);
    void removeTemporary();

    std::string target_;
    std::string temporary_;
    int fd_ = -1;
    // Small writes (a grid writes two bytes at a time) are gathered here.
    std::string buffer_;
    std::int64_t written_ = 0;      // bytes handed to the system
    std::int64_t handedToDisk_ = 0; // of those, bytes the disk was asked to write early
    Failure failure_ = Failure::None;
    std::error_code error_;
    bool finished_ = false;
    bool committed_ = false;
};
