// Drawing the open files on the map picture, burning the scale bar and the
// direction arrows into it for copies and prints, switching the window's
// commands around long work, and setting the open files aside while a dialog
// previews files in the map.

#include "FrmMap.h"

#include "MapPictureBox.h"
#include "model/geometry/CoordFunctions.h"
#include "model/display/DrawingKey.h"
#include "model/display/DrawingSettings.h"
#include "model/files/FileFormats.h"
#include "model/tracks/GphTrack.h"
#include "model/numbers/Vb.h"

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

#include <cmath>
#include <limits>
#include <typeinfo>

namespace {

// Whether an open file holds a graphic the replay can draw step by step.
bool somethingToReplay()
{
    std::vector<GphPtr> copy;
    for (int i = 0; i < fileFormats::g_fileCount; ++i)
        for (const GphPtr& g : graphicsOf(*fileFormats::g_files[std::size_t(i)], copy))
            if (g && g->animable() && g->count() > 0)
                return true;
    return false;
}

} // namespace

void FrmMap::plotAll(bool onClearedPicture)
{
    stopAnimation();
    // The picture's size and the state the drawing starts from, which it
    // changes as it goes.
    DrawingKey start;
    KeptPicture::addPicture(picture_, start);
    DrawingKey key = start;
    // Only the whole job and the view a step out lands on beside it are
    // kept, so only their views have a key to work out: a zoomed view of a
    // season would walk every track for nothing.
    KeptPicture* const kept = onClearedPicture ? keptPictureOfView() : nullptr;
    const bool keyed = kept && addDrawingKey(key);
    if (!keyed || !kept->restore(key, picture_)) {
        // Runs of tracks go to the track drawing together, which works out
        // their pieces on every core and paints them in this same order.
        std::vector<GphTrack*> tracks;
        const auto plotTracks = [&] {
            GphTrack::plotTracks(tracks);
            tracks.clear();
        };
        std::vector<GphPtr> copy;
        for (int i = fileFormats::g_fileCount - 1; i >= 0; --i)
            for (const GphPtr& g : graphicsOf(*fileFormats::g_files[std::size_t(i)], copy)) {
                if (GphTrack* track = asTrack(g.get())) {
                    tracks.push_back(track);
                    continue;
                }
                plotTracks();
                g->plot();
            }
        plotTracks();
        // The whole job is kept, for zooming out to it again; the key is
        // taken after the drawing, which may have renewed the tracks' colours.
        DrawingKey drawn = std::move(start);
        if (keyed && keptPictureOfView() == kept && addDrawingKey(drawn))
            kept->keep(std::move(drawn), picture_);
    }
    if (!picInfo->isHidden()) {
        picInfo->hide();
        picInfo->show();
    }
}

KeptPicture* FrmMap::keptPictureOfView()
{
    const float scale = CoordFunctions::g_scaleX;
    if (g_offsetX == 0 && g_offsetY == 0 && scale == fitAllScale)
        return &keptPicture_;
    // zoomIn and zoomOut work in Singles: a step in and the step back out
    // may land a unit of the last place beside the fitted scale, on a view
    // the user takes for the whole job again and comes back to as often.
    if (scale == fitAllScale || scale == std::nextafter(fitAllScale, std::numeric_limits<float>::infinity()) ||
        scale == std::nextafter(fitAllScale, -std::numeric_limits<float>::infinity()))
        return &keptStepOut_;
    return nullptr;
}

bool FrmMap::addDrawingKey(DrawingKey& key)
{
    // The exact scales: the two kept views lie a unit of the last place apart.
    key.addNumber(CoordFunctions::g_scaleX);
    key.addNumber(CoordFunctions::g_scaleY);
    for (const std::int32_t v : {g_offsetX, g_offsetY, g_marginX, g_marginY})
        key.addNumber(static_cast<long>(v));
    key.addFlag(g_bound != nullptr);
    if (g_bound)
        for (const double v :
             {g_bound->XMin, g_bound->YMin, g_bound->XMax, g_bound->YMax, g_bound->Width, g_bound->Height})
            key.addNumber(v);
    key.addNumber(fileFormats::g_fileCount);
    std::vector<GphTrack*> tracks;
    std::vector<GphPtr> copy;
    for (int i = fileFormats::g_fileCount - 1; i >= 0; --i) {
        const FilePtr& file = fileFormats::g_files[std::size_t(i)];
        key.addAddress(file.get());
        const std::vector<GphPtr>& graphics = graphicsOf(*file, copy);
        key.addWord(graphics.size());
        for (const GphPtr& g : graphics) {
            // The exact type, told at once where a cast would search the
            // track's several bases, once for each of a season's tracks; a
            // kind of graphic the key does not know has no key.
            if (!g)
                return false;
            const Gph& graphic = *g;
            if (typeid(graphic) != typeid(GphTrack))
                return false;
            tracks.push_back(static_cast<GphTrack*>(g.get()));
        }
    }
    return GphTrack::addDrawingKey(tracks, key);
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
        BoundingBox::ensure(g_bound);
        // Copies, not references: what the dialog loads widens the window's
        // bound and sets in place, and a cancel must find them as they were.
        previewState.title = windowTitle();
        previewState.stats = stats.deepCopy();
        previewState.files = fileFormats::g_files;
        previewState.fileCount = fileFormats::g_fileCount;
        previewState.bound = std::make_shared<BoundingBox>(*g_bound);
        previewState.presc = currentPresc;
        previewState.selected = fileFormats::g_selectedFile;
        if (defaultColorScale_)
            previewState.legend = defaultColorScale_->contents();
        previewState.channel = selectedChannel_;
        previewState.dateMap = mnuColorDateMap->isChecked();
        previewState.graduated = mnuEditGraduated->isChecked();
        previewState.scaleLegend = colorScaleShown();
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

    // What the dialog showed rebuilt the scale and may have moved the channel
    // and the marks; the files put back get the legend they had, the user's
    // edits of the scale included.
    if (selectedChannel_ != previewState.channel)
        checkChannelItem(previewState.channel);
    fitChannelsToFiles();
    mnuColorDateMap->setEnabled(stats.dateMin <= stats.dateMax);
    mnuColorDateMap->setChecked(previewState.dateMap);
    mnuEditGraduated->setChecked(previewState.graduated);
    if (previewState.scaleLegend != colorScaleShown()) {
        if (previewState.scaleLegend)
            showColorScaleLegend();
        else
            showSimpleLegend();
    }
    if (defaultColorScale_ && previewState.legend) {
        cancelUpdates = true;
        defaultColorScale_->restore(*previewState.legend);
        cancelUpdates = false;
    }

    loadFileList(true);
    if (fileFormats::g_fileCount > 0) {
        fitScale();
        prepareAnimation();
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
