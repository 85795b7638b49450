// The Edit menu and the file list's context menu: the map colours and the
// colour of error points, the coordinate format, the drawing options, copying
// the summary, the working width of every track, the summary editors, merging
// field boundaries and moving files in the drawing order. Whatever changes how
// the map looks ends by redrawing the current view.

#include "FrmMap.h"

#include "ColorSwatch.h"
#include "EditorForms.h"
#include "MapPictureBox.h"
#include "MenuMarks.h"
#include "model/geometry/CoordFunctions.h"
#include "model/display/DrawingSettings.h"
#include "model/files/FileFormats.h"
#include "model/files/FileGphGroup.h"
#include "model/files/FileProperties.h"
#include "model/files/GphLote.h"
#include "model/tracks/GphTrack.h"
#include "model/display/MessageSink.h"
#include "model/numbers/PlainText.h"
#include "model/geometry/PolygonMerge.h"
#include "model/numbers/Vb.h"
#include "platform/Clipboard.h"
#include "platform/CommonDialogs.h"
#include "platform/Settings.h"
#include "platform/StringTable.h"

#include <QAction>
#include <QLabel>
#include <QTreeWidget>

#include <exception>
#include <string>
#include <vector>

namespace {

// The widest working width the tracks take, metres.
constexpr float MaxWorkingWidth = 200;

// Shown for a width of zero or less and also for an answer that cannot be read as a number.
const char* const WorkingWidthRefused = "La trocha debe ser mayor que 0.";

// Lets the user pick a new value for one of the map colours, starting from the
// colour it holds, and saves it at once. False when the dialog was cancelled or
// anything failed on the way; the colour is then as it was.
bool chooseMapColor(QWidget* owner, std::string& color, const char* key)
{
    // A cancelled dialog and a standard exception look the same to the caller, which in both cases
    // skips its redraw.
    try {
        ColorDialogRequest request;
        request.initial = MapPicture::toQColor(DrawingSettings::colorValue(color));
        request.owner = owner;
        const ColorDialogResult chosen = commonDialogs().chooseColor(request);
        if (chosen.cancelled)
            return false;
        // The same decimal text goes to the setting and to the variable, so
        // DrawingSettings::colorValue reads one format whichever of the two it came from.
        const std::string text = std::to_string(chosen.storedValue());
        // Saved before color is assigned: if the save throws, the colour in memory still has its
        // old value, as the false result promises.
        saveSetting(QLatin1String(key), QString::fromStdString(text));
        color = text;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

// ---- Colours -------------------------------------------------------------------

void FrmMap::mnuEditColorBack_Click()
{
    if (!chooseMapColor(this, DrawingSettings::mapBackcolor, "mapBackcolor"))
        return;
    updateLegendSwatches();
    // The picture box is given the background separately from DrawingSettings, so it must have the
    // new colour before refrescar draws.
    picture_.setBackColor(DrawingSettings::colorValue(DrawingSettings::mapBackcolor));
    refrescar("-1");
}

void FrmMap::mnuEditColorFum_Click()
{
    if (!chooseMapColor(this, DrawingSettings::mapDrawcolor, "mapDrawcolor"))
        return;
    // Besides the redraw only the legend swatches need the new colour; nothing is passed to
    // picture_ here, unlike for the background.
    updateLegendSwatches();
    refrescar("-1");
}

void FrmMap::mnuEditColorNofum_Click()
{
    if (!chooseMapColor(this, DrawingSettings::mapNoDrawcolor, "mapNoDrawcolor"))
        return;
    updateLegendSwatches();
    refrescar("-1");
}

void FrmMap::mnuEditColorText_Click()
{
    if (!chooseMapColor(this, DrawingSettings::mapForecolor, "mapForecolor"))
        return;
    // The labels and the scale and ruler lines hold their own copies of this colour, which
    // applyForeColor replaces; redrawing the map alone would leave them in the old one.
    applyForeColor();
    refrescar("-1");
}

void FrmMap::mnuEditColorLotes_Click()
{
    if (chooseMapColor(this, DrawingSettings::mapLoteColor, "mapLoteColor"))
        refrescar("-1");
}

void FrmMap::mnuEditColorShapes_Click()
{
    if (chooseMapColor(this, DrawingSettings::mapShapeColor, "mapShapeColor"))
        refrescar("-1");
}

void FrmMap::mnuEditColorAlarms_Click()
{
    if (chooseMapColor(this, DrawingSettings::mapAlarmColor, "mapAlarmColor"))
        refrescar("-1");
}

void FrmMap::mnuEditColorNoAlarms_Click()
{
    if (chooseMapColor(this, DrawingSettings::mapNoAlarmColor, "mapNoAlarmColor"))
        refrescar("-1");
}

void FrmMap::mnuEditColorDefect_Click()
{
    struct Default {
        const char* key;
        std::string* color;
        const char* text;
    };
    // In the order they are saved.
    const Default defaults[] = {
        {"mapDrawcolor", &DrawingSettings::mapDrawcolor, "16744576"},
        {"mapBackcolor", &DrawingSettings::mapBackcolor, "16777215"},
        {"mapNoDrawcolor", &DrawingSettings::mapNoDrawcolor, "4259584"},
        {"mapForecolor", &DrawingSettings::mapForecolor, "0"},
        {"mapAlarmColor", &DrawingSettings::mapAlarmColor, "255"},
        {"mapNoAlarmColor", &DrawingSettings::mapNoAlarmColor, "65280"},
        {"mapShapeColor", &DrawingSettings::mapShapeColor, "65280"},
        {"mapLoteColor", &DrawingSettings::mapLoteColor, "65535"},
    };
    // All the variables take their defaults before the first setting is written, so memory holds
    // the complete default set while the saves run.
    for (const Default& d : defaults)
        *d.color = d.text;
    for (const Default& d : defaults)
        saveSetting(QLatin1String(d.key), QLatin1String(d.text));
    // The error colour is the run's own and stays.
    updateLegendSwatches();
    applyForeColor();
    // At this point the argument is the restored background, "16777215", where the other colour
    // commands pass "-1".
    refrescar(DrawingSettings::mapBackcolor);
}

// The error colour is kept only in ShapeError: it has no DrawingSettings variable and is not saved
// here, which is why this does not go through chooseMapColor. The dialog also gets no initial
// colour. Cancelling, or a standard exception from the dialog, ends the command silently.
void FrmMap::lblError_Click()
{
    try {
        ColorDialogRequest request;
        request.owner = this;
        const ColorDialogResult chosen = commonDialogs().chooseColor(request);
        if (chosen.cancelled)
            return;
        ShapeError->setFillColor(chosen.storedValue());
        refrescar("-1");
    } catch (const std::exception&) {
    }
}

void FrmMap::PicError_Click()
{
    // Only the caption of the error box is a command (the error colour); the
    // rest of the box is the swatch and does nothing.
}

// Copies mapForecolor into everything over the map that keeps a colour of its own. It must run
// again after each change of mapForecolor, as the text colour and default colour commands do; it
// does not redraw the map drawing itself, so those callers go on to refrescar.
void FrmMap::applyForeColor()
{
    const long color = DrawingSettings::colorValue(DrawingSettings::mapForecolor);
    // QColor::rgb() carries the alpha in its top byte, so the mask keeps just the red, green and
    // blue that a six-digit style colour takes. Zero padding matters for dark colours: black is
    // 0xFF000000, masks to 0 and becomes "#000000" instead of "#0".
    const QString css =
        QStringLiteral("color: #%1;").arg(MapPicture::toQColor(color).rgb() & 0xFFFFFF, 6, 16, QLatin1Char('0'));
    for (QLabel* label : {LabelEscala, lblVelo, velo})
        label->setStyleSheet(css);
    for (MapPictureBox::LineShape* line : {&map->EscalaShow, &map->EscLine1, &map->EscLine2, &map->Ruler})
        line->borderColor = color;
    map->selector.borderColor = color;
    map->update();
}

// ---- Coordinates -----------------------------------------------------------------

void FrmMap::setCoordType(long& t)
{
    // The setting is written only when the type really changes, but the marks below are set on
    // every call. Choosing the item already in force may have toggled its mark off, and this puts
    // it back.
    if (t != DrawingSettings::g_coordType) {
        DrawingSettings::g_coordType = t;
        saveSetting(QLatin1String(DrawingSettings::CoordTypeKey), QString::number(t));
    }
    mnuEditCoordDec->setChecked(t == 0);
    mnuEditCoordSex->setChecked(t == 1);
    // Every value other than 0 and 1 counts as this third type, so exactly one of the three items
    // ends up marked whatever t holds.
    mnuEditCoordGM->setChecked(t != 0 && t != 1);
}

void FrmMap::mnuEditCoordDec_Click()
{
    // A named variable is needed because setCoordType takes a non-const reference, to which a
    // literal cannot bind.
    long t = 0;
    setCoordType(t);
}

void FrmMap::mnuEditCoordSex_Click()
{
    long t = 1;
    setCoordType(t);
}

void FrmMap::mnuEditCoordGM_Click()
{
    long t = 2;
    setCoordType(t);
}

// ---- Summary ---------------------------------------------------------------------

void FrmMap::mnuEditCopyText_Click()
{
    // Each top-level row becomes its two columns with a space between, closed by CR LF, the last
    // row included. With no rows the clipboard is still given an empty text.
    QString text;
    for (int i = 0; i < DataList->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = DataList->topLevelItem(i);
        text += row->text(0) + QLatin1Char(' ') + row->text(1) + QStringLiteral("\r\n");
    }
    clipboard().setText(text);
}

void FrmMap::mnuEditWrk_Click()
{
    // Both editors work on the selected file's summary; with no file selected
    // there is nothing to edit.
    const FilePtr selected = fileFormats::g_selectedFile;
    if (!selected)
        return;
    // The local shared pointers keep the file and its summary alive while an editor is open, even
    // if the selection changes meanwhile.
    const std::shared_ptr<FileProperties> summary = selected->resumen();
    EditorForms* editors = editorForms();
    if (!summary || !editors)
        return;
    // With a work file the editor is not handed the summary, so the summary is read again from
    // that file afterwards, into the same object. Without one the editor gets the summary object
    // directly and there is nothing to reload.
    if (!workFilePath.empty()) {
        // Copied before the editor opens, so the reload uses the path that was current at that
        // moment even if workFilePath changes in between.
        const std::string path = workFilePath;
        editors->showWorkSummaryEditor(this);
        fileFormats::loadWrkProperties(path, *summary);
    } else {
        editors->loadProperties(*summary);
    }
    showResumen(summary);
}

void FrmMap::DataList_DblClick()
{
    mnuEditWrk_Click();
}

// ---- Drawing options -------------------------------------------------------------

void FrmMap::mnuEditDrawAll_Click()
{
    invertMark(mnuEditDrawAll, sender());
    // This mark works the other way round from the next two: checked means g_drawAll is false. It
    // is also not saved, so it lasts only for the run. The mark has to be inverted first, since
    // the flag is taken from its new state.
    DrawingSettings::g_drawAll = !mnuEditDrawAll->isChecked();
    refrescar("-1");
}

void FrmMap::mnuEditDoted_Click()
{
    invertMark(mnuEditDoted, sender());
    // Read after invertMark, so that the flag, the saved setting and the mark agree.
    DrawingSettings::g_drawDotted = mnuEditDoted->isChecked();
    saveSettingBool(QLatin1String(DrawingSettings::DrawDottedKey), DrawingSettings::g_drawDotted);
    refrescar("-1");
}

void FrmMap::mnuEditDrawBorder_Click()
{
    invertMark(mnuEditDrawBorder, sender());
    DrawingSettings::g_drawBorders = mnuEditDrawBorder->isChecked();
    saveSettingBool(QLatin1String(DrawingSettings::DrawBordersKey), DrawingSettings::g_drawBorders);
    refrescar("-1");
}

void FrmMap::mnuEditViewVel_Click()
{
    invertMark(mnuEditViewVel, sender());
    // Only the two speed labels are shown or hidden; the drawing does not depend on this mark, so
    // there is no redraw, and the choice is not saved.
    lblVelo->setVisible(mnuEditViewVel->isChecked());
    velo->setVisible(mnuEditViewVel->isChecked());
}

// ---- Working width ---------------------------------------------------------------

void FrmMap::mnuEditTrocha_Click()
{
    const std::string answer = showInput(StringTable::text(192).toStdString(), ProductName, "20", true);
    // An empty answer leaves every track as it is, without a message.
    if (answer.empty())
        return;
    double value = 0;
    // A swath without width has no area and cannot be drawn.
    if (!Vb::tryParseNumber(answer, Vb::localeDecimalSeparator(), value) || !(value > 0)) {
        messageSink().show(WorkingWidthRefused, MessageButtons::Ok, MessageIcon::Exclamation);
        return;
    }
    // Too wide an answer is cut down, not refused: 250 becomes 200, and inputResult is set to
    // match the width really applied.
    if (value > MaxWorkingWidth) {
        value = MaxWorkingWidth;
        inputResult = "200";
    }
    const float width = Vb::CSng(value);
    // The width goes to every track of every loaded file, not just the selected one; graphics that
    // are not a GphTrack fail the cast and are passed over.
    for (int i = 0; i < fileFormats::g_fileCount; ++i)
        for (const GphPtr& g : fileFormats::g_files[std::size_t(i)]->gphList())
            if (auto track = std::dynamic_pointer_cast<GphTrack>(g))
                track->trocha(width);
    refrescar("-1");
}

// ---- Field boundaries --------------------------------------------------------------

void FrmMap::mnuEditNewLote_Click()
{
    if (EditorForms* editors = editorForms())
        editors->loadGrafic(nullptr);
}

// Works in two stages: first the union of all loaded boundaries is built without touching the file
// list, then each resulting contour is added as a new file. An exception during the union
// therefore leaves the list unchanged.
void FrmMap::mnuEditFusionar_Click()
{
    MergedPolygonPtr merged;
    std::string descriptions;
    try {
        for (int i = 0; i < fileFormats::g_fileCount; ++i) {
            const FilePtr& entry = fileFormats::g_files[std::size_t(i)];
            if (!fileFormats::isLoteFile(entry))
                continue;
            // Both front() and the unchecked cast depend on isLoteFile accepting only files whose
            // first graphic is a GphLote. Just that first graphic takes part in the merge.
            auto lote = std::dynamic_pointer_cast<GphLote>(entry->gphList().front());
            std::vector<GeoPoint> vertices;
            for (long v = 0; v < lote->getPointCnt(); ++v)
                vertices.push_back({lote->getPointX(v), lote->getPointY(v)});
            // The union grows by one boundary per pass. merged is null on the first, so
            // unionPolygon has to accept null as "nothing yet"; it stays null when no boundary
            // file is loaded.
            merged = CoordFunctions::unionPolygon(merged, vertices);
            // Each description is put after a line break: starting from nothing, a field "A" gives
            // "\r\nA".
            descriptions = PlainText::trimBlanks(descriptions) + "\r\n" + lote->descripcion;
        }
    } catch (const std::exception& e) {
        messageSink().show(e.what(), MessageButtons::Ok, MessageIcon::Exclamation);
        return;
    }
    // Nothing to merge without a boundary.
    if (!merged)
        return;

    // A union of two contours yields two files, both named "Fusionado" and both carrying the
    // descriptions of all the merged fields. Nothing here removes the source boundaries.
    for (const MergedContour& contour : merged->contours) {
        auto lote = std::make_shared<GphLote>();
        for (const GeoPoint& p : contour.points)
            lote->addPoint(p.lon, p.lat);
        lote->descripcion = PlainText::trimBlanks(descriptions);
        auto group = std::make_shared<FileGphGroup>();
        group->FileName = "Fusionado";
        group->addGph(lote);
        addFile(group, false, true);
    }
    // Done once after the loop, so the list is rebuilt and the map redrawn a single time however
    // many contours were added.
    loadFileList(true);
    refrescar("-1");
}

// ---- File list context menu ------------------------------------------------------

void FrmMap::mnuFileContextUp_Click()
{
    // The order is changed in fileFormats first; the visible list is then rebuilt from it and the
    // map redrawn, because the files are drawn in that order. The three commands below follow the
    // same steps.
    fileFormats::moveFileUp(fileFormats::g_selectedFile);
    loadFileList(true);
    refrescar("-1");
}

void FrmMap::mnuFileContextDown_Click()
{
    fileFormats::moveFileDown(fileFormats::g_selectedFile);
    loadFileList(true);
    refrescar("-1");
}

void FrmMap::mnuFileContextUpMost_Click()
{
    fileFormats::moveFileFirst(fileFormats::g_selectedFile);
    loadFileList(true);
    refrescar("-1");
}

void FrmMap::mnuFileContextDownMost_Click()
{
    fileFormats::moveFileLast(fileFormats::g_selectedFile);
    loadFileList(true);
    refrescar("-1");
}

void FrmMap::mnuFileContextZoom_Click()
{
    // Goes through the list's double-click handler, so both ways of zooming to a file stay the
    // same.
    fileList_DblClick();
}

void FrmMap::mnuFileContextRemove_Click()
{
    // A copy: taking the entry out of the list clears g_selectedFile itself.
    const FilePtr selected = fileFormats::g_selectedFile;
    removeFile(selected);
}
