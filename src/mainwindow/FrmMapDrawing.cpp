// Drawing the open files on the map picture, burning the scale bar and the
// direction arrows into it for copies and prints, switching the window's
// commands around long work, and setting the open files aside while a dialog
// previews files in the map.

#include "FrmMap.h"

#include "MapPictureBox.h"
#include "model/CoordFunctions.h"
#include "model/DrawingSettings.h"
#include "model/FileFormats.h"
#include "model/GphTrack.h"
#include "model/Vb.h"

#include <QAction>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QScrollBar>
#include <QSlider>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// Whether an open file holds a graphic the replay can draw step by step.
bool somethingToReplay()
{
    for (int i = 0; i < fileFormats::g_fileCount; ++i)
        for (const GphPtr& g : fileFormats::g_files[std::size_t(i)]->gphList())
            if (g && g->animable() && g->count() > 0)
                return true;
    return false;
}

} // namespace

void FrmMap::plotAll()
{
    stopAnimation();
    // Runs of tracks go to the track drawing together, which works out their
    // pieces on every core and paints them in this same order.
    std::vector<GphTrack*> tracks;
    const auto plotTracks = [&] {
        GphTrack::plotTracks(tracks);
        tracks.clear();
    };
    for (int i = fileFormats::g_fileCount - 1; i >= 0; --i)
        for (const GphPtr& g : fileFormats::g_files[std::size_t(i)]->gphList()) {
            if (auto* track = dynamic_cast<GphTrack*>(g.get())) {
                tracks.push_back(track);
                continue;
            }
            plotTracks();
            g->plot();
        }
    plotTracks();
    if (!picInfo->isHidden()) {
        picInfo->hide();
        picInfo->show();
    }
}

void FrmMap::DrawMap()
{
    const long fore = DrawingSettings::colorValue(DrawingSettings::mapForecolor);
    picture_.setForeColor(fore);
    picture_.setDrawWidth(1);
    for (const MapPictureBox::LineShape* mark : {&map->EscLine1, &map->EscLine2})
        picture_.line(mark->x1, mark->y1, mark->x2, mark->y2);
    picture_.setDrawWidth(2);
    picture_.line(map->EscalaShow.x1, map->EscalaShow.y1, map->EscalaShow.x2, map->EscalaShow.y2);

    picture_.setCurrentX(float(Vb::CInt(LabelEscala->width() / 2.0) + LabelEscala->x()));
    picture_.setCurrentY(float(LabelEscala->y()));
    picture_.setFontBold(true);
    picture_.setForeColor(fore);
    picture_.setTextAlign(TextAlign::Center);
    picture_.printText(LabelEscala->text().toStdString());

    // The arrows' pictures reach the map picture as image files, the one road
    // it has for pictures.
    QTemporaryDir folder;
    for (int k = 1; k <= 4; ++k) {
        QLabel* arrow = ImgArrow[std::size_t(k)];
        if (arrow->isHidden() || !folder.isValid())
            continue;
        const QString path = folder.filePath(QStringLiteral("arrow%1.png").arg(k));
        if (!arrow->pixmap().save(path, "PNG"))
            continue;
        if (CanvasPicturePtr picture = picture_.loadPicture(path.toStdString()))
            picture_.drawPicture(picture, arrow->x(), arrow->y(), arrow->width(), arrow->height());
    }
}

void FrmMap::active(bool enabled, bool anima)
{
    for (std::size_t i = 1; i < toolbarButtons.size(); ++i)
        toolbarButtons[i]->setEnabled(enabled);
    map->setEnabled(enabled);
    mnuEdit->menuAction()->setEnabled(enabled);
    for (QAction* a : {mnuFilePrint, mnuFilePrev, mnuFileExport, mnuFileSaveas})
        a->setEnabled(enabled);
    VScroll1->setEnabled(enabled);
    HScroll1->setEnabled(enabled);
    fileList->setEnabled(enabled);
    if (anima) {
        // A replay needs a graphic that draws step by step: a prescription or
        // a boundary alone leaves the replay off.
        const bool replay = enabled && somethingToReplay();
        animation->setEnabled(replay);
        CmdPlay->setEnabled(replay);
        CmdStop->setEnabled(replay);
    } else {
        toolbarButtons[0]->setEnabled(enabled);
        mnuFile->menuAction()->setEnabled(enabled);
    }
    mnuColorScaleSel->menuAction()->setEnabled(enabled);
    refreshPrescriptionButtons();
}

void FrmMap::plotPreview(bool start, bool doUpdate)
{
    if (start) {
        if (!g_bound)
            g_bound = std::make_shared<BoundingBox>();
        // Copies, not references: what the dialog loads widens the window's
        // bound and sets in place, and a cancel must find them as they were.
        previewState.title = windowTitle();
        previewState.stats = stats.deepCopy();
        previewState.files = fileFormats::g_files;
        previewState.fileCount = fileFormats::g_fileCount;
        previewState.bound = std::make_shared<BoundingBox>(*g_bound);
        previewState.presc = currentPresc;
        previewState.selected = fileFormats::g_selectedFile;
        previewState.saved = true;

        g_bound = std::make_shared<BoundingBox>();
        fileFormats::clearFileList();
        return;
    }

    if (!previewState.saved)
        return;
    setWindowTitle(previewState.title);
    stats.assignFrom(previewState.stats);
    fileFormats::g_files = previewState.files;
    fileFormats::g_fileCount = previewState.fileCount;
    g_bound = std::make_shared<BoundingBox>(*previewState.bound);
    currentPresc = previewState.presc;
    fileFormats::g_selectedFile = previewState.selected;
    refreshPrescriptionButtons();

    loadFileList(true);
    if (fileFormats::g_fileCount > 0) {
        fitScale();
        prepareAnimation();
        // The scale was rebuilt for what the dialog showed; the files put back
        // are coloured again for their own doses and days.
        mnuColorDateMap->setEnabled(stats.dateMin <= stats.dateMax);
        cancelUpdates = true;
        try {
            applyColorMode();
        } catch (...) {
            // As after a load, a colour-mode failure does not undo the rest.
        }
        cancelUpdates = false;
        // A preview that emptied the window switched the commands off.
        active(true, true);
        if (doUpdate)
            ZoomUno();
    } else {
        reset();
    }
}

void FrmMap::refrescar(const std::string& color)
{
    if (Vb::Val(color) == -1)
        picture_.setBackColor(DrawingSettings::colorValue(DrawingSettings::mapBackcolor));
    else
        picture_.setBackColor(DrawingSettings::colorValue(color));
    setView(CoordFunctions::g_scaleX, CoordFunctions::g_scaleY, g_offsetX, g_offsetY);
}
