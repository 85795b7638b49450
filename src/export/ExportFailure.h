#pragma once

// Why an export wrote nothing, handed back to the window so that it can name
// the file and the reason: the system's own error where the system refused a
// step (no such folder, no permission, a full disk), else one of the export's
// own reasons (ExportError). The writers never leave a half-written file, so a
// failure always means that the file stands as it stood before.

#include <string>
#include <system_error>
#include <type_traits>

// The export's own reasons, where the system refused nothing.
enum class ExportError {
    NoPoints = 1, // a graphic of the list has no points for this kind of file
    NotANumber,   // a coordinate is no number (a damaged record)
    TooLarge,     // the file would outgrow what its format can hold
    BadValue,     // a value of a graphic could not be read or written
};

template <>
struct std::is_error_code_enum<ExportError> : std::true_type {
};

const std::error_category& exportErrorCategory();
std::error_code make_error_code(ExportError e);

struct ExportFailure {
    // The file that could not be written: the target, or the member of a
    // shapefile's set that failed.
    std::string file;
    std::error_code reason;
    // The file the reason concerns when it is another than the one written
    // (an include file of the KML markup); "" otherwise.
    std::string about;
};

// A failed step inside a writer, naming the file it failed on.
class ExportFault : public std::system_error {
public:
    ExportFault(std::error_code reason, std::string file, std::string about = {});
    const std::string& file() const { return file_; }
    const std::string& about() const { return about_; }

private:
    std::string file_;
    std::string about_;
};

// The system's error of the call that has just failed (errno); an
// input/output error where the call left none.
std::error_code lastSystemError();

// Called inside a writer's catch block: fills failure (when given) from the
// error being handled, target standing for the file where the error names
// none. Answers false, the writer's answer.
bool failedExport(ExportFailure* failure, const std::string& target);
