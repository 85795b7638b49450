/*
 * Shows a rendered page picture in a scrolling window and keeps its position in step with two
 * scroll bars and the mouse. The printer decides the size of the picture, doThePrint paints on it,
 * and Form_Resize fits the container and the bars to the window. Bars and dragging both work by
 * changing pageLeft_ and pageTop_, which placePicture then turns into pixels. Those offsets are
 * zero or negative when the page is scrolled and positive when a smaller page is centred. Preview
 * renders before it shows the window, so the picture is complete when it appears.
 */
#include "FrmPrev.h"

#include "FrmMap.h"
#include "FrmPrintCfg.h"
#include "MapImageList.h"
#include "model/numbers/Vb.h"
#include "platform/ModalForms.h"
#include "platform/PrinterChoice.h"
#include "platform/StringTable.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>

#include <algorithm>

// The page picture inside the container: shows the rendered page and hands
// its mouse events to the window in twips of the page.
class PreviewPicture : public QWidget {
public:
    explicit PreviewPicture(FrmPrev& owner, QWidget* parent) : QWidget(parent), owner_(owner)
    {
        // Qt skips erasing the background of such a widget, so paintEvent has to cover every pixel
        // itself; its white fill does that wherever the image does not reach.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        p.drawImage(QPoint(0, 0), owner_.pageImage_);
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        // One button gives one code here, while a move reports the sum of all held buttons: left
        // and right together give 1 | 2 = 3.
        owner_.prevPicture_MouseDown(buttonCode(e->button()), shiftCode(e), twipsX(e), twipsY(e));
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        owner_.prevPicture_MouseMove(buttonsCode(e->buttons()), shiftCode(e), twipsX(e), twipsY(e));
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        owner_.prevPicture_MouseUp(buttonCode(e->button()), shiftCode(e), twipsX(e), twipsY(e));
    }

private:
    // The position counts from the corner of the picture, not of the window, so it shifts when the
    // page moves under a still mouse. Pixel 200 gives 3000 twips.
    static float twipsX(const QMouseEvent* e) { return float(e->position().x() * FrmPrev::TwipsPerPixel); }
    static float twipsY(const QMouseEvent* e) { return float(e->position().y() * FrmPrev::TwipsPerPixel); }
    static int buttonCode(Qt::MouseButton b)
    {
        return b == Qt::LeftButton ? 1 : b == Qt::RightButton ? 2 : b == Qt::MiddleButton ? 4 : 0;
    }
    static int buttonsCode(Qt::MouseButtons b)
    {
        return (b & Qt::LeftButton ? 1 : 0) | (b & Qt::RightButton ? 2 : 0) | (b & Qt::MiddleButton ? 4 : 0);
    }
    static int shiftCode(const QMouseEvent* e)
    {
        const Qt::KeyboardModifiers m = e->modifiers();
        return (m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0) | (m & Qt::AltModifier ? 4 : 0);
    }

    FrmPrev& owner_;
};

namespace {

constexpr int ScrollBarTwips = 255;
constexpr int StatusHeightTwips = 315;

// Rounds to the nearest pixel: 375 twips give 25, and 50 twips give 3.33, so 3.
int pixels(double twips)
{
    return qRound(twips / FrmPrev::TwipsPerPixel);
}

// Geometry from twips; a size below nothing shows nothing.
void place(QWidget* w, double left, double top, double width, double height)
{
    w->setGeometry(pixels(left), pixels(top), std::max(0, pixels(width)), std::max(0, pixels(height)));
}

} // namespace

FrmPrev::~FrmPrev() = default;

FrmPrev::FrmPrev()
{
    setWindowTitle(QStringLiteral("Preview"));
    Image1 = new QLabel(this);
    place(Image1, 120, 45, 375, 375);
    Label1 = new QLabel(QStringLiteral("Impresión Preliminar"), this);
    QFont heading = Label1->font();
    heading.setBold(true);
    heading.setPointSizeF(13.5);
    Label1->setFont(heading);
    place(Label1, 720, 45, 3015, 375);
    cmdOptions = new QPushButton(QStringLiteral("Opciones"), this);
    place(cmdOptions, 0, 50, 1335, 375);
    container = new QWidget(this);
    container->setAutoFillBackground(true);
    // As a child of container the picture is clipped at its edges, and pageLeft_ and pageTop_
    // count from the container's corner.
    prevPicture = new PreviewPicture(*this, container);
    VScroll = new QScrollBar(Qt::Vertical, this);
    HScroll = new QScrollBar(Qt::Horizontal, this);
    VScroll->setMinimum(0);
    HScroll->setMinimum(0);
    Status = new QStatusBar(this);
    Status->setSizeGripEnabled(false);
    statusPrinter_ = new QLabel(Status);
    statusSheet_ = new QLabel(Status);
    Status->addWidget(statusPrinter_, 1);
    Status->addWidget(statusSheet_, 1);

    // valueChanged also fires when code sets the value or when a lower maximum pushes it down, so
    // both VScroll_Change and HScroll_Change can run from within a drag or a layout.
    connect(VScroll, &QScrollBar::valueChanged, this, [this] { VScroll_Change(); });
    connect(HScroll, &QScrollBar::valueChanged, this, [this] { HScroll_Change(); });
    connect(VScroll, &QScrollBar::sliderMoved, this, [this] { VScroll_Scroll(); });
    connect(HScroll, &QScrollBar::sliderMoved, this, [this] { HScroll_Scroll(); });
    connect(cmdOptions, &QPushButton::clicked, this, [this] { cmdOptions_Click(); });

    // The inner area is (12906 - 120) / 15 = 852.4, so 852 pixels wide, and (9000 - 420) / 15 =
    // 572 pixels high.
    resize(pixels(12906 - FrameWidthTwips), pixels(9000 - FrameHeightTwips));
    // Needs prevPicture, which it places. A size of 0 still makes an image of one pixel, so
    // pageImage_ is valid before the first rendering.
    setPageSize(0, 0);
}

// Runs through created() and not from the constructor. It takes its icon from the main window, so
// it relies on frmMap().
void FrmPrev::Form_Load()
{
    setCaptions();
    Image1->setPixmap(MapImageList::picture(QStringLiteral("preview")));
    setWindowIcon(frmMap().windowIcon());
    cmdOptions->setVisible(false);
}

void FrmPrev::setCaptions()
{
    Label1->setText(StringTable::text(201));
    // The heading's font here is wider than the one it was designed in.
    Label1->resize(std::max(pixels(3015), Label1->sizeHint().width()), Label1->height());
}

// The codes are the Windows paper numbers, as QPageSize::windowsId gives them; a number outside
// the table gives an empty name.
QString FrmPrev::paperSizeName(int code)
{
    switch (code) {
    case 1: return QStringLiteral("Carta, 216 x 279 mm");
    case 2: return QStringLiteral("Carta pequeña, 216 x 279 mm");
    case 3: return QStringLiteral("Tabloide, 279 x 432 mm");
    case 4: return QStringLiteral("Doble carta, 432 x 280 mm");
    case 5: return QStringLiteral("Oficio, 216 x 356 mm");
    case 6: return QStringLiteral("Estamento, 140 x 216 mm");
    case 7: return QStringLiteral("Ejecutivo, 190 x 254 mm");
    case 8: return QStringLiteral("A3, 297 x 420 mm ");
    case 9: return QStringLiteral("A4, 210 x 297 mm ");
    case 10: return QStringLiteral("A4 pequeño, 210 x 297 mm");
    case 11: return QStringLiteral("A5, 148 x 210 mm ");
    case 12: return QStringLiteral("B4, 250 x 354 mm ");
    case 13: return QStringLiteral("B5, 182 x 257 mm ");
    case 14: return QStringLiteral("Folio, 216 x 330 mm");
    case 15: return QStringLiteral("Cuarto, 215 x 275 mm");
    case 16: return QStringLiteral("254 x 356 mm ");
    case 17: return QStringLiteral("279 x 431 mm ");
    case 18: return QStringLiteral("Nota, 216 x 279 mm");
    case 19: return QStringLiteral("Sobre Nº 9, 98 x 225 mm");
    case 20: return QStringLiteral("Sobre Nº 10, 105 x 241 mm");
    case 21: return QStringLiteral("Sobre Nº 11, 114 x 264 mm");
    case 22: return QStringLiteral("Sobre Nº 12, 114 x 279 mm");
    case 23: return QStringLiteral("Sobre Nº 14, 127 x 292 mm");
    case 24: return QStringLiteral("Hoja tamaño C");
    case 25: return QStringLiteral("Hoja tamaño D ");
    case 26: return QStringLiteral("Hoja tamaño E ");
    case 27: return QStringLiteral("Sobre DL, 110 x 220 mm");
    case 28: return QStringLiteral("Sobre C5, 162 x 229 mm ");
    case 29: return QStringLiteral("Sobre C3, 324 x 458 mm ");
    case 30: return QStringLiteral("Sobre C4, 229 x 324 mm ");
    case 31: return QStringLiteral("Sobre C6, 114 x 162 mm ");
    case 32: return QStringLiteral("Sobre C65, 114 x 229 mm ");
    case 33: return QStringLiteral("Sobre B4, 250 x 353 mm ");
    case 34: return QStringLiteral("Sobre B5, 176 x 250 mm ");
    case 35: return QStringLiteral("Sobre B6, 176 x 125 mm ");
    case 36: return QStringLiteral("Sobre, 110 x 230 mm ");
    case 37: return QStringLiteral("Sobre monarca, 98 x 190 mm");
    case 38: return QStringLiteral("Sobre, 6 3/4 (92 x165 mm).");
    case 39: return QStringLiteral("Continuo USA estándar, 310 x 280 mm");
    case 40: return QStringLiteral("Continuo alemán estándar, 216 x 305 mm");
    case 41: return QStringLiteral("Continuo alemán oficio, 216 x 330 mm");
    case 256: return QStringLiteral("Definido por el usuario");
    default: return QString();
    }
}

// ---- printer ----

QPrinter& FrmPrev::printer()
{
    FrmMap& w = frmMap();
    // The printer is kept in the main window, so it outlives this form and a later preview finds
    // the same one.
    if (!w.printer)
        w.printer = newPrinter();
    return *w.printer;
}

int FrmPrev::printerPageWidth(QPrinter& printer)
{
    // A point is 20 twips, so a letter page of 612 x 792 points measures 12240 x 15840. The
    // rectangle follows the page's orientation.
    return qRound(printer.pageLayout().fullRect(QPageLayout::Point).width() * 20);
}

int FrmPrev::printerPageHeight(QPrinter& printer)
{
    return qRound(printer.pageLayout().fullRect(QPageLayout::Point).height() * 20);
}

int FrmPrev::printerScaleWidth(QPrinter& printer)
{
    // paintRect is the page less its margins, unless the layout is in full page mode, where it
    // equals fullRect.
    return qRound(printer.pageLayout().paintRect(QPageLayout::Point).width() * 20);
}

int FrmPrev::printerScaleHeight(QPrinter& printer)
{
    return qRound(printer.pageLayout().paintRect(QPageLayout::Point).height() * 20);
}

// ---- opening ----

void FrmPrev::Preview(QWidget* owner)
{
    renderPage();
    // setParent hides a window and builds it anew, so it is called only when the owner really
    // changes.
    if (parentWidget() != owner)
        setParent(owner, windowFlags() | Qt::Dialog);
    setModal(true);
    modalForms().runModal(*this);
}

void FrmPrev::renderPage()
{
    QPrinter& p = printer();
    // Must come before the painter is opened, because it replaces pageImage_ with a new image. It
    // also wipes the previous rendering to white.
    setPageSize(printerPageWidth(p), printerPageHeight(p));
    {
        // The block ends the painter before the picture is asked to repaint from the image.
        QPainter painter(&pageImage_);
        doThePrint(painter);
    }
    prevPicture->update();
}

void FrmPrev::setPageSize(int width, int height)
{
    pageWidth_ = width;
    pageHeight_ = height;
    // At least one pixel each way, since a painter cannot open on an empty image. A letter page
    // gives 816 x 1056 pixels.
    pageImage_ = QImage(std::max(1, pixels(width)), std::max(1, pixels(height)), QImage::Format_RGB32);
    // 96 dots to the inch, 15 twips to the dot, so the page measures in screen pixels.
    pageImage_.setDotsPerMeterX(3780);
    pageImage_.setDotsPerMeterY(3780);
    pageImage_.fill(Qt::white);
    placePicture();
}

void FrmPrev::placePicture()
{
    place(prevPicture, pageLeft_, pageTop_, pageWidth_, pageHeight_);
}

// ---- layout ----

int FrmPrev::windowWidthTwips() const
{
    // Works from whole pixels, so a width that was set may read back slightly different: 12906
    // becomes 852 pixels and reads as 12900.
    return width() * TwipsPerPixel + FrameWidthTwips;
}

int FrmPrev::windowHeightTwips() const
{
    return height() * TwipsPerPixel + FrameHeightTwips;
}

void FrmPrev::setWindowWidthTwips(int width)
{
    resize(std::max(1, pixels(width - FrameWidthTwips)), height());
}

void FrmPrev::setWindowHeightTwips(int height)
{
    resize(width(), std::max(1, pixels(height - FrameHeightTwips)));
}

void FrmPrev::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    Form_Resize();
}

void FrmPrev::Form_Resize()
{
    // A minimised window keeps the layout it had.
    if (isMinimized())
        return;
    const int outerWidth = windowWidthTwips();
    const int outerHeight = windowHeightTwips();
    const int innerWidth = width() * TwipsPerPixel;
    const int innerHeight = height() * TwipsPerPixel;

    // The heights of the heading area, scroll bar, status bar and frame come off the outer height:
    // 9000 - 255 - 480 - 315 - 420 = 7530. A very small window can make this negative; place then
    // shows nothing.
    containerHeight_ = outerHeight - ScrollBarTwips - containerTop_ - StatusHeightTwips - 420;
    containerWidth_ = outerWidth - ScrollBarTwips - 2 * containerLeft_ - 50;
    place(container, containerLeft_, containerTop_, containerWidth_, containerHeight_);
    place(VScroll, containerWidth_ + containerLeft_ + 20, 480, ScrollBarTwips, containerHeight_);
    place(HScroll, containerLeft_, containerHeight_ + containerTop_ + 10, containerWidth_, ScrollBarTwips);

    // A narrower page is centred: 12240 in a container of 12355 leaves 115, so pageLeft_ is 57.5.
    // A page of exactly the container's width takes the other branch and gets a bar with maximum
    // 0.
    if (pageWidth_ - containerWidth_ < 0) {
        HScroll->hide();
        pageLeft_ = float(containerWidth_ - pageWidth_) / 2;
    } else {
        HScroll->setMaximum(Vb::CLng((pageWidth_ - containerWidth_) / 100.0));
        HScroll->show();
    }
    if (pageHeight_ - containerHeight_ < 0) {
        VScroll->hide();
        pageTop_ = float(containerHeight_ - pageHeight_) / 2;
    } else {
        // One step of the bar is 100 twips: a page of 15840 in 7530 leaves 8310, so the maximum is
        // 83. If the old value lies above the new maximum, Qt lowers it and VScroll_Change moves
        // the page.
        VScroll->setMaximum(Vb::CLng((pageHeight_ - containerHeight_) / 100.0));
        VScroll->show();
    }
    placePicture();

    place(cmdOptions, innerWidth - 1335, 50, 1335, 375);
    place(Status, 0, innerHeight - StatusHeightTwips, innerWidth, StatusHeightTwips);

    QPrinter& p = printer();
    statusPrinter_->setText(p.printerName());
    // The paper names exist in Spanish only, so with another language offset the panel's text is
    // left as it is.
    if (StringTable::g_langOffset == 0)
        statusSheet_->setText(QStringLiteral("Hoja: ") + paperSizeName(p.pageLayout().pageSize().windowsId()));
}

QString FrmPrev::statusPanel(int panel) const
{
    if (panel == 1)
        return statusPrinter_->text();
    if (panel == 2)
        return statusSheet_->text();
    return QString();
}

// ---- scrolling and dragging ----

void FrmPrev::VScroll_Scroll()
{
    // Moving the bar down moves the page up, hence the minus: value 30 puts the page's top at
    // -3000.
    pageTop_ = float(std::int32_t(-100) * VScroll->value());
    placePicture();
}

void FrmPrev::HScroll_Scroll()
{
    pageLeft_ = float(std::int32_t(-100) * HScroll->value());
    placePicture();
}

void FrmPrev::VScroll_Change()
{
    // While dragging, the drag has moved the page already and only sets the value.
    if (!dragging)
        VScroll_Scroll();
}

void FrmPrev::HScroll_Change()
{
    // Without this test the setValue in prevPicture_MouseMove would snap the page to a multiple of
    // 100 twips: -1234 sets value 12, which would put the page at -1200.
    if (!dragging)
        HScroll_Scroll();
}

// Button and shift are ignored, so a drag starts with whichever button is pressed.
void FrmPrev::prevPicture_MouseDown(int, int, float x, float y)
{
    dragStartX = x;
    dragStartY = y;
    dragging = true;
    prevPicture->setCursor(Qt::SizeAllCursor);
}

void FrmPrev::prevPicture_MouseMove(int, int, float x, float y)
{
    if (!dragging)
        return;
    // The start point stays: x and y are measured in the page, which moves
    // with the mouse. A move past an edge is refused whole.
    const float t = y - dragStartY + pageTop_;
    // The top must stay strictly between containerHeight_ - pageHeight_ and 0. A page grabbed at y
    // 3000 with its top at -500 and moved to y 2700 gives -800, and the bar goes to 8. For a page
    // lower than its container the limit is positive, so the test fails and the page stays
    // centred.
    if (t < 0 && t > float(containerHeight_ - pageHeight_)) {
        pageTop_ = t;
        VScroll->setValue(Vb::CLng(-t / 100.0));
    }
    const float l = x - dragStartX + pageLeft_;
    // Judged apart from the vertical move, so a drag stopped at one edge still slides along the
    // other axis.
    if (l < 0 && l > float(containerWidth_ - pageWidth_)) {
        pageLeft_ = l;
        HScroll->setValue(Vb::CLng(-l / 100.0));
    }
    placePicture();
}

void FrmPrev::prevPicture_MouseUp(int, int, float, float)
{
    // The page stays at the exact twip where it was dropped; the next bar movement brings it back
    // to a multiple of 100.
    dragging = false;
    prevPicture->setCursor(Qt::ArrowCursor);
}

// ---- options ----

void FrmPrev::cmdOptions_Click()
{
    // Returns once the dialog has closed but does not tell how, so the page is drawn again after a
    // cancel too.
    FrmPrintCfg::showOptions(this);
    renderPage();
}
