/*
 * Paints small pictures in code, from a table that pairs each key with a pixel size and a drawing
 * function. entries() builds the table on first use; picture() looks a key up, prepares a
 * transparent pixmap of the entry's size and runs the function on it, anew on each call. icon()
 * wraps that result, while hasPicture() and keys() read the table without painting. Keys are
 * matched with their case, so "ZoomMas" and "zoommas" differ.
 */
#include "MapImageList.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <array>
#include <functional>
#include <map>

namespace MapImageList {

namespace {

using Painter = std::function<void(QPainter&)>;

// These colours have static storage, which lets the drawing functions in the table use them
// without capturing them.
const QColor Ink(40, 40, 40);
const QColor Paper(250, 250, 245);
const QColor Folder(230, 185, 70);
const QColor Blue(50, 100, 190);
const QColor Green(60, 150, 60);
const QColor Red(200, 50, 40);

// Leaves its own pen and brush set on the painter, so a caller that draws on must choose its own
// again. The callers pass edges at half coordinates: a line one wide centred on 1.5 covers exactly
// the pixel from 1 to 2 and stays sharp under antialiasing.
void page(QPainter& p, QRectF r)
{
    p.setPen(QPen(Ink, 1));
    p.setBrush(Paper);
    p.drawRect(r);
}

// The lens spans 1.5 to 10.5 both ways, so its centre is (6, 6). The signs that "ZoomMas" and
// "ZoomMenos" draw over it rely on that centre and must move with it.
void magnifier(QPainter& p)
{
    p.setPen(QPen(Ink, 1.5));
    p.setBrush(QColor(220, 235, 250));
    p.drawEllipse(QRectF(1.5, 1.5, 9, 9));
    p.setPen(QPen(Ink, 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(9.5, 9.5), QPointF(14, 14));
}

void fileIcon(QPainter& p, const QColor& band, const QString& letters)
{
    QPolygonF sheet({{3, 1}, {10, 1}, {13.5, 4.5}, {13.5, 15}, {3, 15}});
    p.setPen(QPen(Ink, 1));
    p.setBrush(Paper);
    p.drawPolygon(sheet);
    // The band runs from 1 to 15, past both edges of the sheet (3 to 13.5), to give three letters
    // room.
    p.fillRect(QRectF(1, 8, 14, 6), band);
    p.setPen(Qt::white);
    QFont f = p.font();
    // The size is set in pixels, not points, so the letters match the band's height of 6 whatever
    // the screen's resolution.
    f.setPixelSize(6);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRectF(1, 8, 14, 6), Qt::AlignCenter, letters);
}

// Any direction other than 0, 1 or 2 gives the west arrow. The fill has alpha 200 of 255, so what
// lies beneath shows through a little.
void arrow(QPainter& p, QSizeF size, int direction)
{
    // direction: 0 north, 1 south, 2 east, 3 west; a plain solid arrow
    const double w = size.width();
    const double h = size.height();
    QPolygonF shape;
    // With a size of 31 x 16, north has its tip at (15.5, 1) and its base from (3, 14) to (28,
    // 14). With 16 x 31, east has its tip at (15, 15.5) and its base from (2, 3) to (2, 28).
    if (direction == 0)
        shape = QPolygonF({{w / 2, 1}, {w - 3, h - 2}, {3, h - 2}});
    else if (direction == 1)
        shape = QPolygonF({{3, 2}, {w - 3, 2}, {w / 2, h - 1}});
    else if (direction == 2)
        shape = QPolygonF({{2, 3}, {w - 1, h / 2}, {2, h - 3}});
    else
        shape = QPolygonF({{w - 2, 3}, {w - 2, h - 3}, {1, h / 2}});
    p.setPen(QPen(Ink, 1));
    p.setBrush(QColor(90, 90, 90, 200));
    p.drawPolygon(shape);
}

// paint works in pixel coordinates from (0, 0) to size; whatever it draws beyond that is cut off
// by the pixmap.
struct Entry {
    QSize size;
    Painter paint;
};

const std::map<QString, Entry>& entries()
{
    // The lambda runs once, at the first call, and the table is constant afterwards, so iterators
    // into it stay valid. It stores functions and not pixmaps, so a picture costs nothing until it
    // is asked for.
    static const std::map<QString, Entry> all = [] {
        std::map<QString, Entry> e;
        // The size shared by all the entries except the four arrows at the end.
        const QSize s(16, 16);
        e["open"] = {s, [](QPainter& p) {
                         p.setPen(QPen(Ink, 1));
                         // The darker back goes first, because the front flap drawn next must
                         // cover its lower part.
                         p.setBrush(Folder.darker(115));
                         p.drawPolygon(QPolygonF({{1, 3}, {6, 3}, {7.5, 5}, {14, 5}, {14, 13}, {1, 13}}));
                         p.setBrush(Folder);
                         p.drawPolygon(QPolygonF({{3, 7}, {15.5, 7}, {13.5, 13.5}, {1, 13.5}}));
                     }};
        e["save"] = {s, [](QPainter& p) {
                         p.setPen(QPen(Ink, 1));
                         p.setBrush(Blue);
                         p.drawRect(QRectF(1.5, 1.5, 13, 13));
                         p.setBrush(Paper);
                         p.drawRect(QRectF(4, 1.5, 8, 5));
                         p.setBrush(QColor(200, 200, 200));
                         p.drawRect(QRectF(4, 9, 8, 5.5));
                     }};
        e["export"] = {s, [](QPainter& p) {
                           page(p, QRectF(1.5, 3.5, 9, 11));
                           p.setPen(QPen(Green, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                           // The shaft starts inside the page at x 6 and ends at 14, beyond the
                           // page's right edge at 10.5, so the arrow leads out of it.
                           p.drawLine(QPointF(6, 9), QPointF(14, 9));
                           p.drawPolyline(QPolygonF({{11, 6}, {14, 9}, {11, 12}}));
                       }};
        e["copy"] = {s, [](QPainter& p) {
                         page(p, QRectF(1.5, 1.5, 8, 10));
                         page(p, QRectF(6.5, 4.5, 8, 10));
                         p.setPen(QPen(Ink.lighter(200), 1));
                         // y takes 7, 9 and 11, which gives text lines at 7.5, 9.5 and 11.5,
                         // inside the front page (4.5 to 14.5).
                         for (int y = 7; y <= 12; y += 2)
                             p.drawLine(QPointF(8, y + 0.5), QPointF(13, y + 0.5));
                     }};
        e["preview"] = {s, [](QPainter& p) {
                            page(p, QRectF(1.5, 1.5, 10, 13));
                            // The shift and scale place the magnifier over the lower right of the
                            // page: its lens then spans 5.125 to 11.875 and its handle ends at
                            // 14.5. save and restore keep the transform to this one shape.
                            p.save();
                            p.translate(4, 4);
                            p.scale(0.75, 0.75);
                            magnifier(p);
                            p.restore();
                        }};
        e["print"] = {s, [](QPainter& p) {
                          page(p, QRectF(4.5, 1.5, 7, 5));
                          p.setPen(QPen(Ink, 1));
                          p.setBrush(QColor(170, 170, 170));
                          p.drawRect(QRectF(1.5, 6.5, 13, 6));
                          // The lower sheet comes after the body, which ends at 12.5, so that it
                          // overlaps the body's edge from 10.5 on.
                          page(p, QRectF(4.5, 10.5, 7, 4));
                          p.fillRect(QRectF(12, 8, 1.5, 1.5), Green);
                      }};
        e["ZoomSelect"] = {
            s, [](QPainter& p) {
                p.setPen(QPen(Ink, 1, Qt::DashLine));
                // Without a brush the frame stays see-through, and only the pointer drawn over it
                // is filled.
                p.setBrush(Qt::NoBrush);
                p.drawRect(QRectF(1.5, 1.5, 13, 11));
                p.setPen(QPen(Ink, 1));
                p.setBrush(Qt::white);
                p.drawPolygon(QPolygonF({{8, 6}, {8, 15}, {10.5, 12.5}, {13, 15.5}, {14.5, 14.5}, {12, 12}, {15, 11}}));
            }};
        e["ZoomMas"] = {s, [](QPainter& p) {
                            magnifier(p);
                            p.setPen(QPen(Ink, 1.5));
                            // Both strokes are centred on the lens at (6, 6) and reach 2.5 to each
                            // side, well within its radius of 4.5.
                            p.drawLine(QPointF(3.5, 6), QPointF(8.5, 6));
                            p.drawLine(QPointF(6, 3.5), QPointF(6, 8.5));
                        }};
        e["ZoomMenos"] = {s, [](QPainter& p) {
                              magnifier(p);
                              p.setPen(QPen(Ink, 1.5));
                              p.drawLine(QPointF(3.5, 6), QPointF(8.5, 6));
                          }};
        e["ZoomUno"] = {
            s, [](QPainter& p) {
                p.setPen(QPen(Ink, 1));
                p.setBrush(QColor(200, 230, 200));
                p.drawRect(QRectF(1.5, 1.5, 13, 13));
                p.setPen(QPen(Ink, 1.5));
                // Each row holds a corner point and the signs of its two strokes, which point
                // inwards: (12, 4, -1, 1) draws from (12, 4) to (9, 4) and to (12, 7). The first
                // row names its type, and the others take it from there.
                for (auto [x, y, dx, dy] :
                     {std::array<double, 4>{4, 4, 1, 1}, {12, 4, -1, 1}, {4, 12, 1, -1}, {12, 12, -1, -1}}) {
                    p.drawLine(QPointF(x, y), QPointF(x + 3 * dx, y));
                    p.drawLine(QPointF(x, y), QPointF(x, y + 3 * dy));
                }
            }};
        e["ruler"] = {s, [](QPainter& p) {
                          p.save();
                          // With the origin in the middle of the picture, the ruler can be drawn
                          // level around (0, 0) and turned as a whole. A negative angle turns it
                          // anticlockwise, so its right end rises; the turned corners reach about
                          // 0.2 and 15.8, just inside the 16 pixels.
                          p.translate(8, 8);
                          p.rotate(-45);
                          p.setPen(QPen(Ink, 1));
                          p.setBrush(QColor(240, 210, 90));
                          p.drawRect(QRectF(-8, -3, 16, 6));
                          // Ticks stand at every second unit from -6 to 6. Those at -4, 0 and 4
                          // are long and end at 1; the others end at -1.
                          for (int i = -6; i <= 6; i += 2)
                              p.drawLine(QPointF(i, -3), QPointF(i, i % 4 == 0 ? 1 : -1));
                          p.restore();
                      }};
        e["lote"] = {s, [](QPainter& p) {
                         p.setPen(QPen(Ink, 1));
                         p.setBrush(QColor(240, 230, 120));
                         p.drawPolygon(QPolygonF({{2, 4}, {9, 1.5}, {14.5, 6}, {12, 14}, {4, 13}}));
                     }};
        e["caudal"] = {s, [](QPainter& p) {
                           p.setPen(QPen(Green.darker(130), 1));
                           p.setBrush(QColor(150, 210, 120));
                           p.drawRect(QRectF(4.5, 1.5, 7, 13));
                           p.setPen(QPen(Ink, 1.5, Qt::SolidLine, Qt::RoundCap));
                           p.drawLine(QPointF(1, 8), QPointF(15, 8));
                           // The heads have their tips at x 1 and 15, the ends of the shaft, so
                           // the double arrow reaches past the strip on both sides.
                           p.drawPolyline(QPolygonF({{3.5, 5.5}, {1, 8}, {3.5, 10.5}}));
                           p.drawPolyline(QPolygonF({{12.5, 5.5}, {15, 8}, {12.5, 10.5}}));
                       }};
        e["info"] = {s, [](QPainter& p) {
                         p.setPen(QPen(Blue.darker(120), 1));
                         p.setBrush(Blue);
                         p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
                         // The outline is switched off so that the dot and the stem keep their
                         // exact width of 2.2.
                         p.setPen(Qt::NoPen);
                         p.setBrush(Qt::white);
                         p.drawEllipse(QRectF(7, 3.5, 2.2, 2.2));
                         p.drawRect(QRectF(7, 6.8, 2.2, 6));
                     }};
        e["dosis"] = {
            s, [](QPainter& p) {
                const QColor cells[] = {QColor(255, 255, 0), QColor(0, 200, 0), QColor(255, 140, 0), QColor(220, 0, 0)};
                p.setPen(QPen(Ink, 1));
                p.setBrush(cells[0]);
                // The four cells meet at (6, 8) and share their other border points too, such as
                // (9, 1.5) and (14.5, 7). Moving one of these points means moving it in each cell
                // that has it, or a gap opens.
                p.drawPolygon(QPolygonF({{1.5, 1.5}, {9, 1.5}, {6, 8}, {1.5, 9}}));
                p.setBrush(cells[1]);
                p.drawPolygon(QPolygonF({{9, 1.5}, {14.5, 1.5}, {14.5, 7}, {6, 8}}));
                p.setBrush(cells[2]);
                p.drawPolygon(QPolygonF({{1.5, 9}, {6, 8}, {8, 14.5}, {1.5, 14.5}}));
                p.setBrush(cells[3]);
                p.drawPolygon(QPolygonF({{6, 8}, {14.5, 7}, {14.5, 14.5}, {8, 14.5}}));
            }};
        e["dosis2"] = {
            s, [](QPainter& p) {
                const QColor cells[] = {QColor(255, 255, 0), QColor(0, 200, 0), QColor(255, 140, 0), QColor(220, 0, 0)};
                p.setPen(QPen(Ink, 1));
                for (int i = 0; i < 4; ++i) {
                    // Cells fill row by row: i = 2 gives column 0 and row 1, a square with its
                    // corner at (1.5, 8).
                    const int column = i % 2, row = i / 2;
                    p.setBrush(cells[i]);
                    p.drawRect(QRectF(1.5 + column * 6.5, 1.5 + row * 6.5, 6.5, 6.5));
                }
            }};
        e["vrtfile"] = {s, [](QPainter& p) { fileIcon(p, QColor(150, 60, 160), "VRT"); }};
        e["rptfile"] = {s, [](QPainter& p) { fileIcon(p, Green, "RPT"); }};
        e["skvfile"] = {s, [](QPainter& p) { fileIcon(p, Blue, "SKV"); }};
        // The letters on the band are independent of the key, as here.
        e["lotfile"] = {s, [](QPainter& p) { fileIcon(p, QColor(190, 150, 20), "PRE"); }};
        e["alarm"] = {s, [](QPainter& p) {
                          p.setPen(QPen(Ink, 1));
                          p.setBrush(QColor(255, 200, 0));
                          p.drawPolygon(QPolygonF({{8, 1.5}, {15, 14.5}, {1, 14.5}}));
                          p.setPen(Qt::NoPen);
                          p.setBrush(Ink);
                          p.drawRect(QRectF(7.2, 5.5, 1.8, 5));
                          p.drawEllipse(QRectF(7.1, 11.5, 2, 2));
                      }};
        e["crosshair"] = {s, [](QPainter& p) {
                              // The white cross, three wide, lies under the black one, so the
                              // pointer stands out on dark and light ground alike. The black lines
                              // sit at 8.5 to fill one whole pixel.
                              p.setPen(QPen(Qt::white, 3));
                              p.drawLine(QPointF(8, 0), QPointF(8, 16));
                              p.drawLine(QPointF(0, 8), QPointF(16, 8));
                              p.setPen(QPen(Qt::black, 1));
                              p.drawLine(QPointF(8.5, 0), QPointF(8.5, 16));
                              p.drawLine(QPointF(0, 8.5), QPointF(16, 8.5));
                          }};
        e["play"] = {s, [](QPainter& p) {
                         p.setPen(QPen(Green.darker(140), 1));
                         p.setBrush(Green);
                         p.drawPolygon(QPolygonF({{4, 2}, {13, 8}, {4, 14}}));
                     }};
        e["pause"] = {s, [](QPainter& p) {
                          p.setPen(QPen(Ink, 1));
                          p.setBrush(QColor(90, 90, 200));
                          p.drawRect(QRectF(3.5, 2.5, 3, 11));
                          p.drawRect(QRectF(9.5, 2.5, 3, 11));
                      }};
        e["stop"] = {s, [](QPainter& p) {
                         p.setPen(QPen(Red.darker(140), 1));
                         p.setBrush(Red);
                         p.drawRect(QRectF(3.5, 3.5, 9, 9));
                     }};
        // Each arrow gives its size twice, for the pixmap and for the shape; the two must agree,
        // or the triangle is cut off or leaves a margin.
        e["arrowN"] = {QSize(31, 16), [](QPainter& p) { arrow(p, QSizeF(31, 16), 0); }};
        e["arrowS"] = {QSize(31, 16), [](QPainter& p) { arrow(p, QSizeF(31, 16), 1); }};
        e["arrowE"] = {QSize(16, 31), [](QPainter& p) { arrow(p, QSizeF(16, 31), 2); }};
        e["arrowW"] = {QSize(16, 31), [](QPainter& p) { arrow(p, QSizeF(16, 31), 3); }};
        // The file list shows entries without a picture of their own with "copy";
        // the field boundaries use "ruler".
        return e;
    }();
    return all;
}

} // namespace

QPixmap picture(const QString& key)
{
    auto it = entries().find(key);
    if (it == entries().end())
        return {};
    QPixmap pixmap(it->second.size);
    // A new pixmap has undefined contents, so it is cleared before painting; the parts that the
    // function leaves alone stay transparent.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    it->second.paint(p);
    return pixmap;
}

QIcon icon(const QString& key)
{
    QPixmap pixmap = picture(key);
    return pixmap.isNull() ? QIcon() : QIcon(pixmap);
}

bool hasPicture(const QString& key)
{
    return entries().count(key) != 0;
}

// The keys come in the map's order, by character code, so capitals lead: "ZoomUno" stands before
// "alarm".
QStringList keys()
{
    QStringList all;
    for (const auto& entry : entries())
        all << entry.first;
    return all;
}

} // namespace MapImageList
