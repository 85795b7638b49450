/*
 * Draws the classes of a colour scale as rows into an off-screen image and lets the user select
 * and edit them. Mouse, key and paint events of the plain child widgets arrive through
 * eventFilter, which passes them to the handlers. Edits go to the current ColorScale, whose change
 * callback, installed by follow, clears the selection, redraws and emits Changed. Drawing, hit
 * testing and highlight placement take their scroll position from scrollOffset, which also shows
 * or hides the bar and resizes the picture, so it has to run before the image is sized.
 */
#include "ColorScaleViewer.h"

#include "FrmInput.h"
#include "model/numbers/Vb.h"
#include "platform/Clipboard.h"
#include "platform/CommonDialogs.h"
#include "platform/MapPicture.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// Turns design units into pixels at 15 units to the pixel, dropping fractions: 255 becomes 17 and
// 2055 becomes 137.
constexpr int twips(int t)
{
    return t / 15;
}

// The templates of the design: the first row's swatch, the row text and the
// graded-scale panel.
constexpr int SwatchLeft = twips(120);
constexpr int SwatchTop = twips(120);
constexpr int SwatchWidth = twips(255);
constexpr int SwatchHeight = twips(255);
constexpr int RowPitch = SwatchTop + SwatchHeight;
constexpr int TextLeft = twips(480);
constexpr int TextTop = twips(150);
constexpr int PanelWidth = twips(2055);
constexpr int PanelHeight = twips(2415);

// The bar's range is fixed and does not follow the number of rows: its value only says how far
// down the list is, and scrollOffset turns that share into pixels.
constexpr int ScrollMaximum = 32767;
// The highlight runs 5 pixels above and below the swatch and stands 3 pixels
// in from the left; it is 11 pixels narrower than the picture.
constexpr int SelectorLeft = 3;
constexpr int SelectorInset = 11;
constexpr int SelectorBorder = 3;

// Red sits in the low byte: 65535 is 0x00FFFF, full red and green, and 16711680 is 0xFF0000, full
// blue. These are the starting colours of the panel's three boxes, in this order.
constexpr long White = 0xFFFFFF;
constexpr long Yellow = 65535;
constexpr long Blue = 16711680;

// Halves go to the even neighbour: 80.5 gives 80 and 81.5 gives 82.
long rounded(double x)
{
    return long(Vb::roundHalfEven(x));
}

// An answer of a prompt as a Single, its decimal mark ".", "," or the user
// locale's; nothing when it is no number.
std::optional<float> answerNumber(const QString& answer)
{
    double value = 0;
    if (!Vb::tryParseTypedNumber(answer.toStdString(), value))
        return std::nullopt;
    // A number that CSng rejects counts as no number, so the exception does not escape into Qt's
    // event handling.
    try {
        return Vb::CSng(value);
    } catch (const Vb::Error&) {
        return std::nullopt;
    }
}

QString numberText(double v)
{
    return QString::fromStdString(Vb::CStr(v));
}

// The whole part of a date value is the day; Int drops the fraction, which holds the time of day.
QString dateText(double v)
{
    return QString::fromStdString(Vb::shortDate(Vb::Int(v)));
}

// A child widget does not paint its Window colour by itself, so the palette change shows only with
// autoFillBackground switched on.
void setBackground(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

} // namespace

// While a command of the legend waits for a prompt or a colour dialog, the
// focus moving there keeps the selection the command works on.
class ColorScaleViewer::CommandScope {
public:
    // Counts rather than sets a flag, so that a command started inside another does not end the
    // outer one's protection. The destructor lowers the count on every way out, early returns
    // included; onFocusLost keeps the selection while it is above zero.
    explicit CommandScope(ColorScaleViewer& viewer) : viewer_(viewer) { ++viewer_.commandsRunning_; }
    ~CommandScope() { --viewer_.commandsRunning_; }
    CommandScope(const CommandScope&) = delete;
    CommandScope& operator=(const CommandScope&) = delete;

private:
    ColorScaleViewer& viewer_;
};

ColorScaleViewer::ColorScaleViewer(QWidget* parent) : QWidget(parent), boxColours_{White, Yellow, Blue}
{
    pic = new QWidget(this);
    pic->setFocusPolicy(Qt::StrongFocus);
    // Qt may skip erasing the background because paintPicture covers the whole widget itself.
    pic->setAttribute(Qt::WA_OpaquePaintEvent);
    pic->installEventFilter(this);

    VScroll = new QScrollBar(Qt::Vertical, this);
    VScroll->setRange(0, ScrollMaximum);
    VScroll->setSingleStep(1);
    VScroll->setPageStep(1);
    // The keyboard focus stays with pic, whose key events move the selection.
    VScroll->setFocusPolicy(Qt::NoFocus);
    connect(VScroll, &QScrollBar::valueChanged, this, [this] {
        drawScale();
        setSelector();
    });

    selector = new QWidget(pic);
    // Clicks on the highlight pass through to pic, so that a selected row still reacts to the
    // mouse.
    selector->setAttribute(Qt::WA_TransparentForMouseEvents);
    selector->installEventFilter(this);
    selector->hide();

    options = new QWidget(pic);
    options->resize(PanelWidth, PanelHeight);
    options->installEventFilter(this);
    options->hide();
    Shape1 = new QFrame(options);
    Shape1->setFrameShape(QFrame::Box);
    Shape1->setGeometry(twips(120), twips(120), twips(1815), twips(615));
    const int boxLefts[] = {240, 840, 1440};
    for (int i = 0; i < 3; ++i) {
        picColor[i] = new QFrame(options);
        picColor[i]->setFrameShape(QFrame::Box);
        picColor[i]->setGeometry(twips(boxLefts[i]), twips(240), twips(375), twips(375));
        setBackground(picColor[i], MapPicture::toQColor(boxColours_[i]));
        picColor[i]->installEventFilter(this);
    }
    Label1 = new QLabel(QStringLiteral("Escala Graduada entre:"), options);
    // The caption and the options are wider than designed: the design's
    // boxes cut them in the program's typeface.
    Label1->setGeometry(twips(240), twips(840), twips(1800), twips(375));
    Option1 = new QRadioButton(QStringLiteral("Dos Colores"), options);
    Option1->setGeometry(twips(360), twips(1320), twips(1455), twips(255));
    Option2 = new QRadioButton(QStringLiteral("Tres Colores"), options);
    Option2->setGeometry(twips(360), twips(1560), twips(1455), twips(255));
    Option2->setChecked(true);
    cmdAccept = new QPushButton(QStringLiteral("Aceptar"), options);
    cmdAccept->setGeometry(twips(480), twips(1920), twips(1095), twips(255));
    CmdCancel = new QPushButton(QStringLiteral("Cancelar"), options);
    CmdCancel->setGeometry(twips(480), twips(2160), twips(1095), twips(255));
    connect(Option1, &QRadioButton::clicked, this, [this] { picColor[1]->hide(); });
    connect(Option2, &QRadioButton::clicked, this, [this] { picColor[1]->show(); });
    connect(cmdAccept, &QPushButton::clicked, this, &ColorScaleViewer::cmdAccept_Click);
    connect(CmdCancel, &QPushButton::clicked, this, &ColorScaleViewer::CmdCancel_Click);

    mnuMenu = new QMenu(this);
    // The lambdas read currentScale_ when the item is chosen, so they act on the scale shown then,
    // not on the one present at construction.
    mnuAdd = mnuMenu->addAction(QStringLiteral("Agregar clase"), this, [this] { currentScale_->addClass(); });
    mnuQuit = mnuMenu->addAction(QStringLiteral("Quitar clase"), this, [this] { currentScale_->quitClass(); });
    mnuSep = mnuMenu->addSeparator();
    mnuChangeOneValue =
        mnuMenu->addAction(QStringLiteral("Cambiar Valor"), this, &ColorScaleViewer::mnuChangeOneValue_Click);
    mnuChangeOne = mnuMenu->addAction(QStringLiteral("Cambiar Color"), this, &ColorScaleViewer::mnuChangeOne_Click);
    mnuChangeColors =
        mnuMenu->addAction(QStringLiteral("Cambiar Escala Graduada"), this, &ColorScaleViewer::mnuChangeColors_Click);
    mnuChangeExtremes =
        mnuMenu->addAction(QStringLiteral("Cambiar Extremos"), this, &ColorScaleViewer::mnuChangeExtremes_Click);
    mnuCopy = mnuMenu->addAction(QStringLiteral("Copiar Imagen"), this, &ColorScaleViewer::mnuCopy_Click);

    const QColor back = pic->palette().color(QPalette::Base);
    setBackground(options, back);
    setBackground(Option1, back);
    setBackground(Option2, back);

    // An empty scale takes the place until setScale brings one. As setScale refuses null,
    // currentScale_ is never null afterwards, and the other methods use it without a check.
    follow(std::make_shared<ColorScale>());
    deselect();
    clearSelection = true;
}

ColorScaleViewer::~ColorScaleViewer() = default;

// Makes s the scale shown and keeps the subscription in scaleChanged_. The callback deselects
// before it redraws, because after a change the old index may stand for another class or for none.
void ColorScaleViewer::follow(const ColorScalePtr& s)
{
    currentScale_ = s;
    scaleChanged_ = currentScale_->onChanged([this] {
        deselect();
        drawScale();
        emit Changed();
    });
}

// Checks the index against the present count too, so an index left over from a longer scale counts
// as no selection.
bool ColorScaleViewer::hasSelection() const
{
    return selectedIndex_ >= 0 && selectedIndex_ < currentScale_->count();
}

// ---- layout and drawing ----

void ColorScaleViewer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutControls();
    drawScale();
}

void ColorScaleViewer::layoutControls()
{
    pic->setGeometry(0, 0, width(), height());
    VScroll->setGeometry(pic->width(), 0, VScroll->sizeHint().width(), pic->height());
    options->resize(options->width(), pic->height());
    if (!options->isHidden())
        clearPicture();
    // Centres the panel, less 2 pixels: in a picture 300 wide the 137 pixel panel has 163 to
    // spare, half is 81.5, rounded to 82, and the panel stands at 80.
    options->move(int(rounded((pic->width() - options->width()) / 2.0)) - 2, 0);
    selector->setGeometry(SelectorLeft, selector->y(), pic->width() - SelectorInset, selector->height());
    drawScale();
}

// Returns how many pixels of the rows are scrolled out at the top, and on the way fits the bar,
// pic and the highlight's width to the row count. Ten rows in a height of 200 give an excess of
// 250 - 200 + 8 = 58; with the bar at 16384 of 32767 the offset is 29. When the rows fit with room
// to spare the offset is 0, whatever value the bar still holds.
long ColorScaleViewer::scrollOffset()
{
    const int barWidth = VScroll->sizeHint().width();
    const long excess = rounded(double(currentScale_->count()) * RowPitch - pic->height() + SwatchTop);
    long offset = 0;
    // An exact fit counts as overflowing: the bar shows with nothing to scroll.
    if (excess >= 0) {
        VScroll->setGeometry(width() - barWidth, 0, barWidth, VScroll->height());
        VScroll->show();
        pic->resize(width() - barWidth, pic->height());
        offset = rounded(double(VScroll->value()) / double(VScroll->maximum() - VScroll->minimum()) * excess);
    } else {
        VScroll->hide();
        pic->resize(width(), pic->height());
    }
    selector->resize(pic->width() - SelectorInset, selector->height());
    return offset;
}

void ColorScaleViewer::clearPicture()
{
    image_ = QImage(pic->size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    image_.fill(pic->palette().color(QPalette::Base));
    pic->update();
}

// A class whose two limits are equal shows one value instead of a range. Dates are written without
// rounding by formateo and without the unit.
QString ColorScaleViewer::rowText(int i) const
{
    const ClasePtr c = currentScale_->getClass(i);
    QString text;
    if (currentScale_->dateValues) {
        text = dateText(c->Min);
        if (c->max != c->Min)
            text += QStringLiteral(" - ") + dateText(c->max);
    } else {
        text = numberText(formateo(c->Min));
        if (c->max != c->Min)
            text += QStringLiteral(" - ") + numberText(formateo(c->max));
        text += QLatin1Char(' ') + QString::fromStdString(currentScale_->unidad);
    }
    return text;
}

void ColorScaleViewer::drawScale()
{
    // This comes first because it can change pic's width, and clearPicture makes the image as
    // large as pic is at that moment.
    const long offset = scrollOffset();
    clearPicture();
    paintRows(image_, offset);
}

void ColorScaleViewer::paintRows(QImage& image, long offset) const
{
    image.fill(pic->palette().color(QPalette::Base));
    const QColor fore = pic->palette().color(QPalette::Text);
    QPainter painter(&image);
    painter.setFont(pic->font());
    const int ascent = painter.fontMetrics().ascent();
    for (int i = 0; i < currentScale_->count(); ++i) {
        // Row 3 with 20 pixels scrolled out starts at 75 + 8 - 20 = 63. Rows wholly above or below
        // the image are skipped; one cut by an edge is still drawn.
        const long y = rounded(double(RowPitch) * i + SwatchTop - offset);
        if (y < -SwatchHeight || y > image.height())
            continue;
        painter.setPen(fore);
        painter.setBrush(MapPicture::toQColor(currentScale_->getClass(i)->color));
        painter.drawRect(SwatchLeft, int(y), SwatchWidth, SwatchHeight);
        // drawText takes the baseline, not the top, hence the ascent; the text's top lies 2 pixels
        // below the swatch's.
        painter.drawText(TextLeft, int(y) + (TextTop - SwatchTop) + ascent, rowText(i));
    }
}

void ColorScaleViewer::paintPicture()
{
    QPainter painter(pic);
    // The image can be smaller than pic when scrollOffset has just widened it, so the remainder is
    // filled here.
    painter.fillRect(pic->rect(), pic->palette().color(QPalette::Base));
    painter.drawImage(0, 0, image_);
}

void ColorScaleViewer::paintSelector()
{
    QPainter painter(selector);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(pic->palette().color(QPalette::Text), SelectorBorder);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The pen is centred on the outline, so the rectangle moves in by half its width, 1.5 pixels,
    // to keep the whole stroke inside the widget.
    const qreal half = SelectorBorder / 2.0;
    painter.drawRoundedRect(QRectF(selector->rect()).adjusted(half, half, -half, -half), 6, 6);
}

QImage ColorScaleViewer::pict()
{
    // Drawn apart, as the legend would show in a box as high as its rows
    // (where the scroll bar counts as shown, an exact fit): the legend on
    // screen keeps its size, its bar and its picture, which a print must not
    // leave resized, scrolled back or drawn over.
    const int rowsHeight = currentScale_->count() * RowPitch + SwatchTop;
    // Four rows need 4 * 25 + 8 = 108 pixels. The size is at least 1 by 1, as QPainter cannot
    // paint on an empty image.
    QImage whole(QSize(width() - VScroll->sizeHint().width(), rowsHeight).expandedTo(QSize(1, 1)),
                 QImage::Format_RGB32);
    paintRows(whole, 0);
    return whole;
}

// ---- selection ----

void ColorScaleViewer::setSelector()
{
    // With nothing selected the highlight stays hidden, also when the rows scroll.
    if (!hasSelection())
        return;
    const long offset = scrollOffset();
    // Row 2 without scrolling gets its highlight at 50 + 3 = 53 with a height of 27, around the
    // swatch that runs from 58 to 75.
    selector->setGeometry(SelectorLeft, int(long(RowPitch) * selectedIndex_ - offset + 3), pic->width() - SelectorInset,
                          2 * SwatchTop + SwatchHeight - 6);
    selector->show();
    selector->update();
}

// Moving the bar redraws the rows and the highlight through valueChanged, but a bar that stays put
// sends no signal, so setSelector is called in any case. SelectionChanged comes last, when the
// view already matches the new index.
void ColorScaleViewer::selectClase(int i)
{
    const bool changed = i != selectedIndex_;
    selectedIndex_ = i;
    // The second pass brings back a row that the jump to the end of the list
    // scrolled out at the top.
    setScrol();
    setScrol();
    setSelector();
    if (changed)
        emit SelectionChanged();
}

// Emits no SelectionChanged. Since the index becomes -1, selecting the same row again afterwards
// does count as a change and emits it.
void ColorScaleViewer::deselect()
{
    selector->hide();
    selectedIndex_ = -1;
}

void ColorScaleViewer::selectFromValue(float v)
{
    selectClase(currentScale_->getClassIndexByValue(v));
}

// A row above the view sets the bar to the row's share of the list; a row below it sends the bar
// to the end. With 100 rows in a height of 200 the excess is 2308. Going to row 50 from the top,
// 1250 exceeds 200 and the first call jumps to offset 2308; the second finds 1258 below 2308, sets
// the bar to 16384 and gets offset 1154, which puts the row at 104.
void ColorScaleViewer::setScrol()
{
    if (!hasSelection())
        return;
    const long offset = scrollOffset();
    if (long(RowPitch) * selectedIndex_ + SwatchTop < offset)
        VScroll->setValue(
            int(rounded(double(selectedIndex_) / currentScale_->count() * (VScroll->maximum() - VScroll->minimum()))));
    else if (float(RowPitch * selectedIndex_) > float(pic->height() + offset))
        VScroll->setValue(ScrollMaximum);
}

ClasePtr ColorScaleViewer::selectedClase() const
{
    return hasSelection() ? currentScale_->getClass(selectedIndex_) : nullptr;
}

// ---- scale ----

void ColorScaleViewer::setScale(const ColorScalePtr& s)
{
    // A null scale is ignored, which keeps currentScale_ usable at all times.
    if (!s || s == currentScale_)
        return;
    follow(s);
    // A selection past the new scale's classes would send the commands to a
    // class that does not exist.
    if (selectedIndex_ >= s->count())
        deselect();
    drawScale();
}

ColorScalePtr ColorScaleViewer::getScale() const
{
    return currentScale_;
}

// Nothing is redrawn here: that is left to the change callback installed by follow.
void ColorScaleViewer::addClass()
{
    currentScale_->addClass();
}

void ColorScaleViewer::quitClass()
{
    currentScale_->quitClass();
}

void ColorScaleViewer::allowColorsSelect(bool b)
{
    mnuChangeColors->setVisible(b);
}

void ColorScaleViewer::setUnit(const std::string& s)
{
    currentScale_->unidad = s;
    // Redraws directly instead of through the change callback, so the selection stays and Changed
    // is not emitted.
    drawScale();
}

std::string ColorScaleViewer::unit() const
{
    return currentScale_->unidad;
}

// The number of decimals is 2 less the rounded base-10 logarithm, but not below 0. For 12.345 the
// logarithm 1.09 rounds to 1, which leaves one decimal and gives 12.3; for 45.678 it is 1.66,
// rounds to 2 and gives 46. Whole digits are never dropped, so 1234.4 becomes 1234. Zero returns
// early because it has no logarithm.
double ColorScaleViewer::formateo(double v)
{
    if (v == 0)
        return 0;
    // By the size of the value, so that a negative limit is rounded as its
    // positive counterpart instead of taking the logarithm of a negative.
    const double size = std::fabs(v);
    const double k = Vb::roundHalfEven(std::log10(size));
    const double d = std::max(0.0, 2 - k);
    const double scale = std::pow(10.0, d);
    return std::copysign(Vb::roundHalfEven(size * scale) / scale, v);
}

// ---- mouse, keys and focus ----

bool ColorScaleViewer::eventFilter(QObject* watched, QEvent* event)
{
    // The parts are plain Qt widgets without classes of their own, so their painting and input are
    // handled here. Returning true ends the event; keys other than the handled arrows and the
    // focus event go on to the default handling.
    if (watched == pic) {
        switch (event->type()) {
        case QEvent::Paint: paintPicture(); return true;
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            onMouseUp(mouse->button(), mouse->position().toPoint());
            return true;
        }
        case QEvent::KeyPress:
            if (onKeyDown(static_cast<QKeyEvent*>(event)->key()))
                return true;
            break;
        case QEvent::FocusOut: onFocusLost(static_cast<QFocusEvent*>(event)->reason()); break;
        default: break;
        }
    } else if (watched == options) {
        // Clicks on the panel stay there instead of selecting the rows behind it.
        const QEvent::Type type = event->type();
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
            type == QEvent::MouseButtonDblClick)
            return true;
    } else if (watched == selector && event->type() == QEvent::Paint) {
        paintSelector();
        return true;
    } else if (event->type() == QEvent::MouseButtonRelease) {
        for (int i = 0; i < int(picColor.size()); ++i)
            if (watched == picColor[i] && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                picColor_Click(i);
                return true;
            }
    }
    return QWidget::eventFilter(watched, event);
}

void ColorScaleViewer::onMouseUp(Qt::MouseButton button, QPoint at)
{
    if (button == Qt::RightButton) {
        if (onlySelection)
            return;
        prepareMenu();
        // popup returns at once, so the chosen command runs later from the event loop, not inside
        // this handler.
        mnuMenu->popup(pic->mapToGlobal(at));
        return;
    }
    if (button != Qt::LeftButton)
        return;
    const long offset = scrollOffset();
    // floor rather than truncation: a click at y 5 gives -3 / 25, hence -1, and does nothing,
    // while truncation would select row 0. At y 60 the result is 52 / 25, row 2. Below the last
    // row the click clears the selection.
    const long index = long(std::floor(double(at.y() - SwatchTop + offset) / RowPitch));
    if (index > currentScale_->count() - 1)
        deselect();
    else if (index >= 0)
        selectClase(int(index));
}

// The arrows count as handled even at either end of the list, so they do not travel on to the
// parent widget. With nothing selected the index is -1: Down goes to row 0 and Up does nothing.
bool ColorScaleViewer::onKeyDown(int key)
{
    if (key == Qt::Key_Down) {
        if (selectedIndex_ < currentScale_->count() - 1)
            selectClase(selectedIndex_ + 1);
        return true;
    }
    if (key == Qt::Key_Up) {
        if (selectedIndex_ > 0)
            selectClase(selectedIndex_ - 1);
        return true;
    }
    return false;
}

void ColorScaleViewer::onFocusLost(Qt::FocusReason reason)
{
    if (!clearSelection)
        return;
    // The legend's own menu, prompts and colour dialogs work on the selection.
    if (reason == Qt::PopupFocusReason || commandsRunning_ > 0)
        return;
    // Qt has already recorded the new focus holder when FocusOut arrives. Focus moving to a part
    // of the legend, such as the panel's buttons, keeps the selection; null, when no widget of the
    // program has the focus, drops it.
    const QWidget* next = QApplication::focusWidget();
    if (next && isAncestorOf(next))
        return;
    deselect();
}

// ---- context menu ----

void ColorScaleViewer::prepareMenu()
{
    const bool change = currentScale_->allowChange;
    mnuAdd->setVisible(change);
    mnuQuit->setVisible(change);
    mnuSep->setVisible(change);
    mnuChangeOneValue->setText(QString::fromStdString(currentScale_->changeOneValText));
    mnuChangeOneValue->setVisible(hasSelection() && currentScale_->allowChangeOneValEvent);
    mnuChangeOne->setVisible(hasSelection());
    mnuChangeExtremes->setVisible(change);
}

void ColorScaleViewer::mnuChangeOne_Click()
{
    CommandScope command(*this);
    if (!hasSelection())
        return;
    const ColorDialogResult chosen = commonDialogs().chooseColor({std::nullopt, window()});
    // Checked again because a change of the scale while the dialog is open clears the selection.
    if (chosen.cancelled || !hasSelection())
        return;
    try {
        currentScale_->setClassColor(selectedIndex_, chosen.storedValue());
    } catch (const Vb::Error&) {
        return;
    }
    emit Changed();
}

void ColorScaleViewer::mnuChangeOneValue_Click()
{
    CommandScope command(*this);
    if (!hasSelection())
        return;
    // Index and scale are held from before the prompt, so the answer goes to the class that was
    // asked about even if the legend shows another scale by then. The index is checked against the
    // count once more before use, as classes may have gone meanwhile.
    const int index = selectedIndex_;
    const ColorScalePtr scale = currentScale_;
    const QString answer = frmInput::instance().showNumberInput(
        QStringLiteral("Nuevo Valor"), window(), QStringLiteral("Escala"), numberText(scale->getClass(index)->Min));
    if (answer.isEmpty())
        return;
    const std::optional<float> value = answerNumber(answer);
    if (!value || index >= scale->count())
        return;
    scale->setClassValue(index, *value);
}

void ColorScaleViewer::mnuChangeExtremes_Click()
{
    CommandScope command(*this);
    const ColorScalePtr scale = currentScale_;
    frmInput& prompt = frmInput::instance();
    const QString lowAnswer = prompt.showNumberInput(QStringLiteral("Minimo"), window(), QStringLiteral("Escala"),
                                                     numberText(scale->valueMin()));
    if (lowAnswer.isEmpty())
        return;
    const QString highAnswer = frmInput::instance().showNumberInput(
        QStringLiteral("Máximo"), window(), QStringLiteral("Escala"), numberText(scale->valueMax()));
    if (highAnswer.isEmpty())
        return;
    // Both answers are in before anything is applied, so giving up at the second prompt or typing
    // something that is no number leaves the range as it was.
    const std::optional<float> low = answerNumber(lowAnswer);
    const std::optional<float> high = answerNumber(highAnswer);
    if (!low || !high)
        return;
    scale->calcRanges(*low, *high, true);
}

void ColorScaleViewer::mnuCopy_Click()
{
    clipboard().clear();
    clipboard().setImage(pict());
}

// ---- graded-scale panel ----

void ColorScaleViewer::mnuChangeColors_Click()
{
    clearPicture();
    selector->hide();
    // A moving bar would call drawScale and setSelector and bring the rows and highlight back
    // behind the open panel.
    VScroll->setEnabled(false);
    options->show();
    options->raise();
}

void ColorScaleViewer::picColor_Click(int index)
{
    CommandScope command(*this);
    const ColorDialogResult chosen = commonDialogs().chooseColor({std::nullopt, window()});
    if (chosen.cancelled)
        return;
    // Only the panel's choice changes here; the scale gets the colours when cmdAccept_Click runs.
    // The choice outlasts the closing of the panel, so the next opening starts from it.
    boxColours_[index] = chosen.storedValue();
    setBackground(picColor[index], chosen.color);
}

void ColorScaleViewer::cmdAccept_Click()
{
    // isHidden tells the box's own state, set by the two options, regardless of whether the panel
    // is visible. A hidden middle box passes -1 in place of its colour.
    currentScale_->degrade(boxColours_[0], picColor[1]->isHidden() ? -1 : boxColours_[1], boxColours_[2], true);
    CmdCancel_Click();
}

// Also closes the panel after accepting. The bar is enabled again and the rows, blanked when the
// panel opened, are drawn anew.
void ColorScaleViewer::CmdCancel_Click()
{
    options->hide();
    VScroll->setEnabled(true);
    drawScale();
}
