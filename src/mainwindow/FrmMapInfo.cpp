// The two map tools that act on the thing under a click: the info tool shows
// the text of the element there in the yellow box on the map (or opens the
// boundary editor on a field boundary), and the dose tool offers a new dose
// for a prescription polygon. Both look at the open files in list order, the
// file drawn on top first, and within a file at its graphics in order.
//
// Beside them, the window's side of the aerial tracker's reader.

#include "FrmMap.h"

#include "ColorSwatch.h"
#include "EditorForms.h"
#include "MapPictureBox.h"
#include "PrescriptionServices.h"
#include "model/geometry/CoordFunctions.h"
#include "model/files/FileFormats.h"
#include "model/files/FileGphGroup.h"
#include "model/files/GphLote.h"
#include "model/readers/TrackerLogReader.h"
#include "model/numbers/Vb.h"
#include "platform/StringTable.h"
#include "prescription/GphPolygon.h"

#include <QAction>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QSignalBlocker>
#include <QTreeWidget>

#include <algorithm>

namespace {

// The text box is this much wider than its text.
constexpr int TextWidthPadding = 5;

// The info texts end their lines in CR LF; the box shows plain line breaks.
QString infoText(const std::string& text)
{
    QString shown = QString::fromStdString(text);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

} // namespace

void FrmMap::showInfoAt(float x, float y)
{
    const GeoPoint p = CoordFunctions::screenToWorld(x, y);
    int fileIndex = -1;
    GphPtr found;
    long idx = -1;
    for (int i = 0; i < fileFormats::g_fileCount && !found; ++i)
        for (const GphPtr& g : fileFormats::g_files[std::size_t(i)]->gphList()) {
            idx = g->mouseOver(p.lon, p.lat, 0);
            if (idx != -1) {
                found = g;
                fileIndex = i;
                break;
            }
        }
    if (!found)
        return;

    // Only the mark moves: the summary, the title and the legend stay.
    if (QTreeWidgetItem* row = fileList->topLevelItem(fileIndex)) {
        QSignalBlocker quiet(fileList);
        fileList->setCurrentItem(row);
    }

    if (std::dynamic_pointer_cast<GphLote>(found)) {
        if (EditorForms* forms = editorForms())
            forms->loadGrafic(fileFormats::fileOfGph(found));
        if (QAction* info = button(QStringLiteral("info")))
            info->setChecked(false);
        picInfo->hide();
        map->setCursor(Qt::ArrowCursor);
        return;
    }

    const QString text = infoText(found->getInfo(idx));
    txtInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    txtInfo->setText(text);
    // Measured in the font the text is shown in, so that no line is cut off.
    const QFontMetrics metrics(txtInfo->font());
    const QStringList lines = text.split(QLatin1Char('\n'));
    int widest = 0;
    for (const QString& line : lines)
        widest = std::max(widest, metrics.horizontalAdvance(line));
    const int textHeight = int(lines.size()) * metrics.lineSpacing();
    const int textWidth = widest + TextWidthPadding;
    txtInfo->resize(textWidth, textHeight);
    const int boxHeight = 2 * txtInfo->y() + textHeight;
    const int boxWidth = 2 * txtInfo->x() + textWidth;

    // Moved by the text box's size, not the box's: near an edge the box may
    // still reach a little past it.
    if (x + float(textWidth) > float(map->width()))
        x -= float(textWidth);
    if (y + float(textHeight) > float(map->height()))
        y -= float(textHeight);
    picInfo->setGeometry(Vb::CLng(x), Vb::CLng(y), boxWidth, boxHeight);
    picInfo->show();
    picInfo->raise();
}

void FrmMap::editPrescDosisAt(float x, float y)
{
    PrescriptionServices* prescriptions = prescriptionServices();
    if (!prescriptions)
        return;
    const GeoPoint p = CoordFunctions::screenToWorld(x, y);
    for (int i = 0; i < fileFormats::g_fileCount; ++i)
        for (const GphPtr& g : fileFormats::g_files[std::size_t(i)]->gphList()) {
            if (!prescriptions->isPolygonLayer(g) || g->mouseOver(p.lon, p.lat, 0) == -1)
                continue;
            // A cancel offers the next layer under the point.
            if (prescriptions->offerDose(g, p.lon, p.lat, this))
                return;
        }
}

void FrmMap::polygonToLote(const std::shared_ptr<GphPolygon>& poly)
{
    if (!poly)
        return;
    auto lote = std::make_shared<GphLote>();
    for (long i = 0; i < poly->pointCount(); ++i)
        lote->addPoint(poly->getPointX(i), poly->getPointY(i));
    auto group = std::make_shared<FileGphGroup>();
    group->addGph(lote);
    group->FileName = "Polígono";
    group->filePath.clear();
    group->iconName = "ruler";
    addFile(group, false, true);
    loadFileList(true);
    refrescar("-1");
}

void FrmMap::openSkv(const std::string& path, bool& ok)
{
    TrackerLogReader::readSkv(*this, path, ok);
    if (!ok)
        return;
    setTitle(false);
    // Without a sprayed point the log cannot tell sprayed from unsprayed.
    const bool sprayFound = stats.sprayFound;
    setStatusPanel(3, sprayFound ? QString() : StringTable::text(181));
    labelRef3->setVisible(sprayFound);
    Ref3->setVisible(sprayFound);
}
