/*
 * Gives the export's own reasons a std::error_code form beside the system's. A failing step
 * throws, and the writer's catch block calls failedExport. That sorts the exception by type into
 * an ExportFailure and answers false.
 */
#include "ExportFailure.h"

#include "model/numbers/Vb.h"

#include <cerrno>
#include <new>

namespace {

class ExportErrorCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "export"; }
    // The window words these reasons in the user's language; this text is
    // for logs and tools.
    std::string message(int value) const override
    {
        switch (static_cast<ExportError>(value)) {
        case ExportError::NoPoints: return "a graphic has no points for this kind of file";
        case ExportError::NotANumber: return "a coordinate is not a number";
        case ExportError::TooLarge: return "the file would exceed the size its format allows";
        case ExportError::BadValue: return "a value could not be read or written";
        }
        return "export error";
    }
};

} // namespace

const std::error_category& exportErrorCategory()
{
    // Error codes compare categories by address, so the program must share this one object.
    static const ExportErrorCategory category;
    return category;
}

std::error_code make_error_code(ExportError e)
{
    return {static_cast<int>(e), exportErrorCategory()};
}

ExportFault::ExportFault(std::error_code reason, std::string file, std::string about)
    : std::system_error(reason, about.empty() ? file : about), file_(std::move(file)), about_(std::move(about))
{
}

std::error_code lastSystemError()
{
    // A code of 0 would read as success, hence EIO; call this before anything else changes errno.
    return {errno != 0 ? errno : EIO, std::generic_category()};
}

bool failedExport(ExportFailure* failure, const std::string& target)
{
    // BadValue remains for a Vb::Error other than overflow and for exceptions of other types.
    ExportFailure f{target, ExportError::BadValue, {}};
    try {
        // Rethrows the exception being handled; with none, the program terminates. ExportFault
        // derives from std::system_error, so it must be caught first or its file and about are
        // lost.
        throw;
    } catch (const ExportFault& e) {
        f.file = e.file().empty() ? target : e.file();
        f.reason = e.code();
        f.about = e.about();
    } catch (const std::system_error& e) {
        f.reason = e.code();
    } catch (const std::bad_alloc&) {
        f.reason = std::make_error_code(std::errc::not_enough_memory);
    } catch (const Vb::Error& e) {
        // An Integer or a length beyond its type: a table of too many fields.
        if (e.number() == Vb::OverflowError)
            f.reason = ExportError::TooLarge;
    } catch (...) {
    }
    if (failure)
        *failure = f;
    return false;
}
