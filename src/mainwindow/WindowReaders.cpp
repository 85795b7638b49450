/*
 * Carries a loaded file into the map window and words the reasons why one was refused or not read.
 * A reader's refusal judges a path without touching the window, and its read then loads the file
 * and updates legend, title or open files. Both answer a ReadReason on failure, which raiseRefusal
 * turns into an exception and tellUnread into a message box.
 */
#include "WindowReaders.h"

#include "FrmMap.h"
#include "PrescriptionServices.h"

#include "platform/StringTable.h"
#include "prescription/GphPRE.h"

#include "model/display/MessageSink.h"

#include <QAction>

#include <exception>

void raiseRefusal(const ReadReason& reason)
{
    using Kind = ReadReason::Kind;
    switch (reason.kind) {
    case Kind::NoSuchFile: throw Vb::Error(53, "loadFile", "No se encuentra el archivo: " + reason.path);
    case Kind::CannotRead:
        // "No se puede leer el archivo: "
        throw Vb::Error(75, "loadFile", StringTable::text(292).toStdString() + reason.path);
    case Kind::NotAGrid:
        // "El archivo no es una grilla de prescripción: "
        throw Vb::Error(321, "loadFile", StringTable::text(289).toStdString() + reason.path);
    case Kind::Failed:
        // Without a stored error this kind falls to the general 321 refusal below, so the function
        // still ends in a throw.
        if (reason.error)
            std::rethrow_exception(reason.error);
        break;
    default: break;
    }
    // "El archivo no es un registro de trabajo: ", also for what no judgement
    // answers.
    throw Vb::Error(321, "loadFile", StringTable::text(288).toStdString() + reason.path);
}

void tellUnread(const ReadReason& reason)
{
    if (reason.kind == ReadReason::Kind::TooManyChannels)
        messageSink().show("Esta versión de Fieldora no es compatible con archivos de mas de " +
                               Vb::CStr(std::int32_t(reason.most)) + " columnas",
                           MessageButtons::Ok, MessageIcon::Exclamation);
}

ReadResult WindowWorkRecords::read(const std::string& path)
{
    ReadResult result = records_.read(path);
    // The window changes only after a successful read; a failed one leaves colours, legend and
    // title as they were.
    if (!result) {
        tellUnread(result.reason());
        return result;
    }
    window_.mnuEditGraduated->setChecked(true);
    window_.showColorScaleLegend();
    window_.setTitle(false);
    return result;
}

bool ShapefilePrescriptions::takes(const std::string& path) const
{
    return fileReaders::hasExtension(path, ".shp");
}

std::optional<ReadReason> ShapefilePrescriptions::refusal(const std::string& path)
{
    // Checks only that the file can be opened; its content is first used in read.
    return fileReaders::unreadable(path);
}

ReadResult ShapefilePrescriptions::read(const std::string& path)
{
    PrescriptionServices* prescriptions = prescriptionServices();
    if (!prescriptions)
        return ReadReason::of(ReadReason::Kind::NothingToShow, path);
    // The new prescription is made before the old one is removed, so a cancelled dialog leaves the
    // old one open.
    const FilePtr presc = prescriptions->createPrescriptionFrom(&window_, path);
    if (!presc)
        return ReadReason::of(ReadReason::Kind::Cancelled, path);
    if (window_.currentPresc) {
        // A copy of the pointer of its own, so the file stays held even if removing it resets
        // currentPresc.
        const FilePtr closing = window_.currentPresc;
        window_.removeFile(closing);
    }
    window_.adoptPrescription(presc);
    window_.refreshPrescriptionButtons();
    return presc;
}

bool PreGrids::takes(const std::string&) const
{
    return true;
}

std::optional<ReadReason> PreGrids::refusal(const std::string& path)
{
    // Forgets the earlier judgement first, so a path refused below cannot leave an older grid for
    // read to pick up.
    judged_ = nullptr;
    if (std::optional<ReadReason> unreadable = fileReaders::unreadable(path))
        return unreadable;
    // Other names pass unjudged, and read then loads them itself.
    if (!fileReaders::hasExtension(path, ".pre"))
        return std::nullopt;
    auto grid = std::make_shared<GphPRE>();
    bool ok = false;
    try {
        ok = grid->loadFromFile(path);
    } catch (const Vb::Error& e) {
        // A grid that may be mixed is refused with why, not as no grid.
        if (e.number() == GphPRE::InterruptedSaveError)
            return ReadReason::failedWith(path);
        ok = false;
    } catch (...) {
        ok = false;
    }
    if (!ok)
        return ReadReason::of(ReadReason::Kind::NotAGrid, path);
    // Kept only after a full load, so read need not parse the same file twice.
    judged_ = grid;
    judgedPath_ = path;
    return std::nullopt;
}

ReadResult PreGrids::read(const std::string& path)
{
    // The paths must match exactly; a judgement of another path is ignored and the grid loaded
    // afresh.
    std::shared_ptr<GphPRE> grid = judged_ && judgedPath_ == path ? judged_ : nullptr;
    if (!grid) {
        grid = std::make_shared<GphPRE>();
        if (!grid->loadFromFile(path))
            return ReadReason::of(ReadReason::Kind::NotAGrid, path);
    }
    window_.addFile(grid, true, false);
    window_.showColorScaleLegend();
    return FilePtr(grid);
}

// chain_ points at this object's own members, so the object must outlive every use of the chain
// and stay in place. grids_ comes last because it takes every name.
WindowReaders::WindowReaders(FrmMap& window)
    : rpt_(window, true), log_(window), rptShown_(window, rpt_), logShown_(window, log_), shapefiles_(window),
      grids_(window), chain_{&rptShown_, &logShown_, &shapefiles_, &grids_}
{
}
