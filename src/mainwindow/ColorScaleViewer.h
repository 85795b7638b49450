#pragma once

#include "model/display/ColorScale.h"

#include <QImage>
#include <QString>
#include <QWidget>
#include <array>
#include <string>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QRadioButton;
class QScrollBar;

// The legend: one row per class of a colour scale, a swatch and the class's
// value range, with a scroll bar when the rows do not fit. A row is selected
// with the mouse or the arrow keys; the context menu edits the scale (classes,
// one colour, one value, a graded scale, the range) and copies the legend
// image. Every change of the scale shown, whoever makes it, drops the
// selection and redraws.
//
// The drawing follows the legend's layout in pixels: swatches 17 pixels
// square at 8, 8, one row every 25 pixels, the text 32 pixels from the left.
class ColorScaleViewer : public QWidget {
    Q_OBJECT

public:
    explicit ColorScaleViewer(QWidget* parent = nullptr);
    ~ColorScaleViewer() override;

    // The right button does nothing (a host that only picks a class).
    bool onlySelection = false;
    // The selection is dropped when the legend loses the keyboard focus to
    // another control; its own menu, prompts and colour dialog keep it.
    bool clearSelection = true;

    // Places the highlight over the selected row and shows it.
    void setSelector();
    void selectFromValue(float v);
    // Scrolls so that the selected row comes into view.
    void setScrol();
    // A value rounded for display to about three significant digits; the sign
    // is kept and the rounding goes by the size of the value.
    static double formateo(double v);
    void addClass();
    void quitClass();
    // Shows or hides the menu item "Cambiar Escala Graduada".
    void allowColorsSelect(bool b);
    void setUnit(const std::string& s);
    std::string unit() const;
    // The legend with every row from the first, whatever the scroll position;
    // the legend on screen stays as it is.
    QImage pict();
    // Shows s (nothing when it is the scale shown). The selection stays unless
    // s has no class of that index.
    void setScale(const ColorScalePtr& s);
    ColorScalePtr getScale() const;
    // nullptr when nothing is selected.
    ClasePtr selectedClase() const;

    // The text of row i as the legend writes it.
    QString rowText(int i) const;
    // The picture as last drawn (the highlight is not part of it).
    const QImage& image() const { return image_; }

    // Designed parts. Null until the constructor creates them: the event
    // filter sees the first parts' events while the later ones are made.
    QWidget* pic = nullptr;
    QScrollBar* VScroll = nullptr;
    QWidget* selector = nullptr;
    QWidget* options = nullptr;
    QMenu* mnuMenu = nullptr;
    QAction* mnuAdd = nullptr;
    QAction* mnuQuit = nullptr;
    QAction* mnuSep = nullptr;
    QAction* mnuChangeOneValue = nullptr;
    QAction* mnuChangeOne = nullptr;
    QAction* mnuChangeColors = nullptr;
    QAction* mnuChangeExtremes = nullptr;
    QAction* mnuCopy = nullptr;
    // The graded-scale panel.
    QFrame* Shape1 = nullptr;
    std::array<QFrame*, 3> picColor{};
    QLabel* Label1 = nullptr;
    QRadioButton* Option1 = nullptr;
    QRadioButton* Option2 = nullptr;
    QPushButton* cmdAccept = nullptr;
    QPushButton* CmdCancel = nullptr;

signals:
    // After every change of the scale shown, and once more after the colour command.
    void Changed();
    // A selection landed on another row than before.
    void SelectionChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class CommandScope;

    void follow(const ColorScalePtr& s);
    void selectClase(int i);
    void deselect();
    void layoutControls();
    long scrollOffset();
    void drawScale();
    // Paints the rows on image, the first offset pixels scrolled out above.
    void paintRows(QImage& image, long offset) const;
    void clearPicture();
    void paintPicture();
    void paintSelector();
    bool hasSelection() const;

    void onMouseUp(Qt::MouseButton button, QPoint at);
    bool onKeyDown(int key);
    void onFocusLost(Qt::FocusReason reason);
    void prepareMenu();

    void mnuChangeOne_Click();
    void mnuChangeOneValue_Click();
    void mnuChangeExtremes_Click();
    void mnuCopy_Click();
    void mnuChangeColors_Click();
    void picColor_Click(int index);
    void cmdAccept_Click();
    void CmdCancel_Click();

    ColorScalePtr currentScale_;
    ColorScale::Connection scaleChanged_;
    int selectedIndex_ = -1;
    QImage image_;
    std::array<long, 3> boxColours_;
    int commandsRunning_ = 0;
};
