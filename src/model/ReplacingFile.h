#pragma once

// A file written beside its target under target + ".tmp" and put in place by a
// rename only once it is complete, so that a failed or cancelled write never
// leaves a half-written file where a good one stood. The temporary file is
// removed when the object goes without a successful commit().
//
// Nothing here throws: every step records the first failure, later writes do
// nothing, and commit() then refuses. Writers that report failures as errors
// use throwOnFailure().

#include <cstddef>
#include <fstream>
#include <string>
#include <string_view>

class ReplacingFile {
public:
    enum class Failure {
        None,
        Create,    // the temporary file could not be made
        Write,     // a write or the final flush failed
        Rename,    // the complete file could not take the target's place
        Abandoned, // abandon() was called
    };

    // Creates (or empties) target + ".tmp"; ok() tells whether that worked.
    explicit ReplacingFile(std::string target);
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    // Removes the temporary file unless commit() put it in place.
    ~ReplacingFile();

    // True while nothing has failed (and after a successful commit).
    bool ok() const { return failure_ == Failure::None; }
    Failure failure() const { return failure_; }
    bool committed() const { return committed_; }
    const std::string& target() const { return target_; }
    const std::string& temporaryPath() const { return temporary_; }

    void write(std::string_view bytes);
    void write(const void* data, std::size_t size);

    // Closes the temporary file and renames it over the target. False, with
    // the temporary file removed and the target untouched, when anything
    // failed before or during it, or when the file was already committed or
    // abandoned.
    bool commit();
    // Closes and removes the temporary file; the target stays as it was.
    void abandon();

    // Throws the error a failed file step raises in this program: error 75
    // "Path/File access error" when the file could not be made or put in
    // place, error 57 "Device I/O error" when writing it failed. Does nothing
    // while ok().
    void throwOnFailure(const char* source) const;

private:
    void fail(Failure failure);
    void removeTemporary();

    std::string target_;
    std::string temporary_;
    std::ofstream out_;
    Failure failure_ = Failure::None;
    bool finished_ = false;
    bool committed_ = false;
};
