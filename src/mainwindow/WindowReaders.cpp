#include "WindowReaders.h"

#include "FrmMap.h"
#include "PrescriptionServices.h"

#include "platform/StringTable.h"
#include "prescription/GphPRE.h"

#include <QAction>

bool WindowWorkRecords::read(const std::string& path)
{
    if (!records_.read(path))
        return false;
    window_.mnuEditGraduated->setChecked(true);
    window_.showColorScaleLegend();
    window_.setTitle(false);
    return true;
}

bool ShapefilePrescriptions::takes(const std::string& path) const
{
    return fileReaders::hasExtension(path, ".shp");
}

std::optional<Vb::Error> ShapefilePrescriptions::refusal(const std::string&)
{
    return std::nullopt;
}

bool ShapefilePrescriptions::read(const std::string& path)
{
    PrescriptionServices* prescriptions = prescriptionServices();
    if (!prescriptions)
        return false;
    const FilePtr presc = prescriptions->createPrescriptionFrom(&window_, path);
    if (!presc)
        return false;
    if (window_.currentPresc) {
        const FilePtr closing = window_.currentPresc;
        window_.removeFile(closing);
    }
    window_.adoptPrescription(presc);
    window_.refreshPrescriptionButtons();
    return true;
}

bool PreGrids::takes(const std::string&) const
{
    return true;
}

std::optional<Vb::Error> PreGrids::refusal(const std::string& path)
{
    judged_ = nullptr;
    if (!fileReaders::hasExtension(path, ".pre"))
        return std::nullopt;
    auto grid = std::make_shared<GphPRE>();
    bool ok = false;
    try {
        ok = grid->loadFromFile(path);
    } catch (...) {
        ok = false;
    }
    if (!ok)
        // "El archivo no es una grilla de prescripción: "
        return Vb::Error(321, "loadFile", StringTable::text(289).toStdString() + path);
    judged_ = grid;
    judgedPath_ = path;
    return std::nullopt;
}

bool PreGrids::read(const std::string& path)
{
    std::shared_ptr<GphPRE> grid = judged_ && judgedPath_ == path ? judged_ : nullptr;
    if (!grid) {
        grid = std::make_shared<GphPRE>();
        if (!grid->loadFromFile(path))
            return false;
    }
    window_.addFile(grid, true, false);
    window_.showColorScaleLegend();
    return true;
}

WindowReaders::WindowReaders(FrmMap& window)
    : rpt_(window, true), log_(window), rptShown_(window, rpt_), logShown_(window, log_), shapefiles_(window),
      grids_(window), chain_{&rptShown_, &logShown_, &shapefiles_, &grids_}
{
}
