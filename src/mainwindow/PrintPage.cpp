// The printed page: the renderer of the preview window, which draws the same
// page on the printer and on the preview's picture. Everything is laid out in
// twips from the top-left corner of the printable area.

#include "PrintPage.h"

#include "ColorScaleViewer.h"
#include "FrmMap.h"
#include "FrmPrev.h"
#include "NorthArrow.h"
#include "PrintSettings.h"
#include "model/display/DrawingSettings.h"
#include "model/numbers/General.h"
#include "platform/MapPicture.h"
#include "platform/ProgramFont.h"

#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

constexpr long White = 16777215;
constexpr long DarkBlue = 8388608;
constexpr const char* LegendHeading = "Referencias";

// The map picture as the window shows it, pixels and drawing state.
class PictureSnapshot {
public:
    explicit PictureSnapshot(MapPicture& picture) : pixels_(picture.image().copy()), state_(picture.state()) {}

    // False, with nothing changed, when the picture has another size now.
    bool putBack(MapPicture& picture) const
    {
        if (!picture.replacePixels(pixels_))
            return false;
        picture.setState(state_);
        picture.refresh();
        return true;
    }

private:
    QImage pixels_;
    CanvasState state_;
};

// The page draws the map on white with the scale bar and the arrows burnt in;
// whatever ends the page, the window gets its own map back: drawn again on
// its own background, or, when that is white, the picture it showed put back
// without a second drawing. Left burnt in, the scale bar's text stood on
// screen twice, under the window's own caption.
class MapBackgroundGuard {
public:
    MapBackgroundGuard(FrmMap& window, const PictureSnapshot& shown) : window_(window), shown_(shown) {}
    ~MapBackgroundGuard()
    {
        try {
            restore();
        } catch (...) {
        }
    }
    MapBackgroundGuard(const MapBackgroundGuard&) = delete;
    MapBackgroundGuard& operator=(const MapBackgroundGuard&) = delete;

    void restore()
    {
        if (done_)
            return;
        done_ = true;
        if (DrawingSettings::colorValue(DrawingSettings::mapBackcolor) != White || !shown_.putBack(window_.picture()))
            window_.refrescar("-1");
    }

private:
    FrmMap& window_;
    const PictureSnapshot& shown_;
    bool done_ = false;
};

std::vector<FrmPrev::SummaryRow> summaryRows(const QTreeWidget& list)
{
    std::vector<FrmPrev::SummaryRow> rows;
    for (int i = 0; i < list.topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = list.topLevelItem(i);
        rows.push_back({item->text(0), item->text(1)});
    }
    return rows;
}

// Blanks only, as the description box's test for an empty text.
bool blank(const std::string& text)
{
    return text.find_first_not_of(' ') == std::string::npos;
}

// Rows in the first of two columns: half, upwards for an odd count.
int firstColumnRows(std::size_t n)
{
    return int(std::floor((double(n) - 1) / 2)) + 1;
}

} // namespace

void FrmPrev::doThePrint(QPainter& target)
{
    PrintSurface surface(target);
    try {
        drawPage(surface, dynamic_cast<QPrinter*>(target.device()));
    } catch (...) {
        // What was drawn stays; the page just ends.
    }
    pageRecord_ = surface.drawn;
    drawTarget = nullptr;
}

void FrmPrev::drawPage(PrintSurface& surface, QPrinter* targetPrinter)
{
    drawTarget = &surface;
    FrmMap& w = frmMap();
    const PictureSnapshot shown(w.picture());
    w.refrescar(std::to_string(White));
    MapBackgroundGuard background(w, shown);
    w.DrawMap();

    // The page is laid out for the printer, also in the preview.
    QPrinter& page = targetPrinter ? *targetPrinter : printer();
    const float W = float(printerPageWidth(page));
    printableWidth_ = float(printerScaleWidth(page));
    targetWidth_ = W;
    if (targetPrinter) {
        targetScaleWidth_ = printableWidth_;
        targetScaleHeight_ = float(printerScaleHeight(page));
    } else {
        pageWidth_ = printerPageWidth(page);
        pageHeight_ = printerPageHeight(page);
        targetScaleWidth_ = float(pageWidth_);
        targetScaleHeight_ = float(pageHeight_);
    }
    const float SW = targetScaleWidth_;
    const float SH = targetScaleHeight_;
    const float P = printableWidth_;

    setWindowWidthTwips(int(W) + 1000);
    Form_Resize();

    if (PrintSettings::printBorder)
        drawBox(180, 180, SW - 180, SH - 180);

    float y = 800;
    float logoHeight = 0;
    const std::string folder = General::addBackslash(General::g_appFolder);
    // A missing or unreadable logo is left out; the other is tried all the same.
    try {
        const QImage logo(QString::fromStdString(folder + "logo1.jpg"));
        if (!logo.isNull() && PrintSettings::printLogo1) {
            logoHeight = 1200;
            const float width = 1200.0f / float(logo.height()) * float(logo.width());
            surface.paintPicture(logo, 300, y, width, 1200);
        }
    } catch (...) {
    }
    try {
        const QImage logo(QString::fromStdString(folder + "logo2.jpg"));
        if (!logo.isNull() && PrintSettings::printLogo2) {
            logoHeight = 1200;
            const float width = 1200.0f / float(logo.height()) * float(logo.width());
            surface.paintPicture(logo, SW - width - 100 - 200, y, width, 1200);
        }
    } catch (...) {
    }
    y = 800 + logoHeight;

    const std::vector<SummaryRow> rows = summaryRows(*w.DataList);
    const bool legendShown = w.ColorClass->isVisibleTo(&w);
    const QImage legend = legendShown ? w.ColorClass->pict() : QImage();
    // Measured before the title: measuring sets fonts, and the map's frame
    // takes the colour the title leaves.
    const float belowMap = heightBelowMap(rows, legendShown ? &legend : nullptr);

    BlockSize S = printText(QString::fromStdString(PrintSettings::g_versionText), 20, y, -1);
    y = y + S.height + 200;

    // The map at its screen size in twips, scaled down to the printable width
    // with its proportions, never enlarged; on a page too short for it (a
    // landscape sheet) it shrinks further so that the summary and the legend
    // stay above the printable area's bottom.
    const QImage mapImage = w.picture().image();
    const float mapPixelsWide = float(mapImage.width() * FrmMap::TwipsPerPixel);
    const float mapPixelsHigh = float(mapImage.height() * FrmMap::TwipsPerPixel);
    float mapH = mapPixelsHigh;
    float mapW = mapPixelsWide;
    if (P - 200 < mapW) {
        mapW = P - 200;
        mapH = mapW / mapPixelsWide * mapH;
    }
    const float roomForMap = std::max(0.0f, float(printerScaleHeight(page)) - y - belowMap);
    if (mapH > roomForMap) {
        mapH = roomForMap;
        mapW = mapH / mapPixelsHigh * mapPixelsWide;
    }
    const float mapX = (W - mapW) / 2;
    surface.paintPicture(mapImage, mapX, y, mapW, mapH);
    background.restore();

    if (PrintSettings::printNorth) {
        setFont(2);
        const QString glyph = QString::fromStdString(PrintSettings::northGlyph);
        surface.CurrentX = mapX + mapW - surface.TextWidth(glyph) - 100;
        surface.CurrentY = y + mapH - surface.TextHeight(glyph) - 100;
        surface.print(glyph);
    }
    drawBox(mapX, y, mapX + mapW, y + mapH);
    y = y + mapH + 200;

    S = printText(QString::fromLatin1(LegendHeading), 20, y, -1);
    y = y + S.height + 200;

    if (!blank(PrintSettings::printDescription)) {
        if (!rows.empty()) {
            float x = 300, legendY = y;
            S = printLegend(rows, x, legendY);
        }
        float x = 300 + S.width + 100, boxY = y;
        const BlockSize D = printTextBox(QString::fromStdString(PrintSettings::printDescription), x, boxY);
        y = y + (S.height > D.height ? S.height : D.height);
    } else {
        if (!rows.empty()) {
            float x = -1, legendY = y;
            S = printLegend(rows, x, legendY);
        }
        y = y + S.height;
    }

    if (legendShown) {
        const float width = float(legend.width() * FrmMap::TwipsPerPixel);
        const float height = float(legend.height() * FrmMap::TwipsPerPixel);
        const float x = (W - width) / 2;
        surface.paintPicture(legend, x, y + 100, width, height);
        drawBox(x, y + 100, x + width, y + 100 + height);
    }
}

float FrmPrev::heightBelowMap(const std::vector<SummaryRow>& rows, const QImage* legend)
{
    setFont(1);
    drawTarget->FontSize = 20;
    const float heading = drawTarget->TextHeight(QString::fromLatin1(LegendHeading));
    // With no rows the heading's size stands for the summary's, as the page takes it.
    float block = rows.empty() ? heading : legendSize(rows).height;
    if (!blank(PrintSettings::printDescription)) {
        setFont(0);
        const QString text = QString::fromStdString(PrintSettings::printDescription);
        block = std::max(block, drawTarget->TextHeight(text) + drawTarget->TextHeight(QStringLiteral("A")));
    }
    const float colourScale = legend ? 100 + float(legend->height() * FrmMap::TwipsPerPixel) : 0;
    return 200 + heading + 200 + block + colourScale;
}

FrmPrev::BlockSize FrmPrev::printText(const QString& text, float size, float y, float x)
{
    setFont(1);
    drawTarget->FontSize = size;
    drawTarget->CurrentY = y;
    drawTarget->CurrentX = x >= 0 ? x : (targetWidth_ - drawTarget->TextWidth(text)) / 2;
    drawTarget->print(text);
    return {drawTarget->TextWidth(text), drawTarget->TextHeight(text)};
}

float FrmPrev::legendItemWidth(const std::vector<SummaryRow>& rows)
{
    setFont(0);
    float widest = 0;
    for (const SummaryRow& row : rows) {
        drawTarget->FontBold = true;
        const float caption = drawTarget->TextWidth(row.caption + QStringLiteral("  "));
        drawTarget->FontBold = false;
        const float width = caption + drawTarget->TextWidth(row.value);
        if (width > widest)
            widest = width;
    }
    return widest;
}

void FrmPrev::setFont(int style)
{
    PrintSurface& t = *drawTarget;
    t.FontName = ProgramFont::family();
    t.FontUnderline = false;
    t.FontBold = false;
    t.FontItalic = false;
    switch (style) {
    case 0:
        t.FontSize = 8.5;
        t.ForeColor = 0;
        break;
    case 1:
        t.FontSize = 20;
        t.FontBold = true;
        t.FontUnderline = true;
        t.ForeColor = DarkBlue;
        break;
    case 2:
        t.FontName = QLatin1String(PrintSurface::NorthFontName);
        t.FontSize = (PrintSettings::northSize + 1) * 10;
        t.ForeColor = 0;
        break;
    default: break;
    }
}

FrmPrev::BlockSize FrmPrev::legendSize(const std::vector<SummaryRow>& rows)
{
    setFont(0);
    const float widest = legendItemWidth(rows);
    const float line = drawTarget->TextHeight(QStringLiteral("A")) + 10;
    const std::size_t n = rows.size();
    // An empty line above the rows and one below.
    if (printableWidth_ / 2 - 300 > widest)
        return {2 * widest + 600, float(firstColumnRows(n) + 2) * line};
    return {widest, float(n + 2) * line};
}

FrmPrev::BlockSize FrmPrev::printLegend(const std::vector<SummaryRow>& rows, float& x, float& y)
{
    setFont(0);
    const BlockSize S = legendSize(rows);
    const float widest = legendItemWidth(rows);
    const float line = drawTarget->TextHeight(QStringLiteral("A")) + 10;
    if (x < 0)
        x = (targetWidth_ - 600 - S.width) / 2;
    else
        x = x + 100;

    const bool twoColumns = printableWidth_ / 2 - 300 > widest;
    const int firstRows = twoColumns ? firstColumnRows(rows.size()) : int(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const bool second = int(i) >= firstRows;
        const float columnX = second ? x + widest + 600 : x;
        const int k = second ? int(i) - firstRows + 1 : int(i) + 1;
        const float rowY = y + float(k) * line;
        drawTarget->CurrentX = columnX;
        drawTarget->CurrentY = rowY;
        drawTarget->FontBold = true;
        const QString caption = rows[i].caption + QStringLiteral("  ");
        drawTarget->print(caption);
        const float bold = drawTarget->TextWidth(caption);
        drawTarget->FontBold = false;
        drawTarget->CurrentX = columnX + bold;
        drawTarget->CurrentY = rowY;
        drawTarget->print(rows[i].value);
    }
    drawBox(x - 100, y, x + S.width + 100, y + S.height);
    return {S.width + 200, S.height};
}

FrmPrev::BlockSize FrmPrev::printTextBox(const QString& text, float& x, float& y)
{
    setFont(0);
    const std::string plain = text.toStdString();
    const int lines = General::countFields(plain, "\r\n", "");
    const float h = drawTarget->TextHeight(text);
    const float w = drawTarget->TextWidth(text);
    const float line = drawTarget->TextHeight(QStringLiteral("A"));
    drawTarget->CurrentY = y + line;
    if (x < 0)
        x = (targetWidth_ - w) / 2;
    else
        x = x + 100;
    for (int i = 1; i <= lines; ++i) {
        drawTarget->CurrentX = x;
        drawTarget->print(QString::fromStdString(General::getField(plain, i, "\r\n", "")));
    }
    drawBox(x - 100, y - line, x + w + 200, y + h + line);
    return {w, h + line};
}

void FrmPrev::drawBox(float x1, float y1, float x2, float y2)
{
    drawTarget->DrawWidth = 2;
    drawTarget->line(x1, y1, x1, y2);
    drawTarget->line(x1, y1, x2, y1);
    drawTarget->line(x1, y2, x2, y2);
    drawTarget->line(x2, y1, x2, y2);
}

namespace PrintPage {

void preview(QWidget* owner)
{
    FrmPrev::instance().Preview(owner);
    // Every preview starts from the designed window.
    FrmPrev::unload();
}

void doThePrint(QPainter& destino)
{
    // The printer needs only the renderer: a window loaded for it goes again.
    const bool wasLoaded = FrmPrev::isLoaded();
    FrmPrev::instance().doThePrint(destino);
    if (!wasLoaded)
        FrmPrev::unload();
}

} // namespace PrintPage
