/*
 * Converts between twips and pixels to size, place and fold dialogs that hold a folder tree beside
 * a file list. The functions keep no state: callers pass in the widgets, the measures and the
 * array that carries the full-view geometry from one switchCompactView call to the next. Outer
 * measures count the window frame as a fixed allowance, while keepInside asks Qt for the real one.
 * setUpFileList creates the four columns and sizes three; placeLists sizes the fourth, so it comes
 * later.
 */
#include "FormLayout.h"

#include "FrmMap.h"
#include "platform/ModalForms.h"
#include "platform/StringTable.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QProgressBar>
#include <QScreen>
#include <QToolBar>
#include <QTreeView>
#include <QTreeWidget>

#include <algorithm>
#include <cctype>

namespace FormLayout {

void place(QWidget* w, int left, int top, int width, int height)
{
    // px drops the remainder towards zero, so 350 twips become 23 pixels. Only the size is held at
    // 0 or more; left and top may be negative.
    w->setGeometry(px(left), px(top), std::max(0, px(width)), std::max(0, px(height)));
}

void setUpFileList(QTreeWidget* fileList, QAbstractItemView::SelectionMode selection,
                   const std::array<int, 3>& columnTwips)
{
    fileList->setColumnCount(4);
    fileList->setRootIsDecorated(false);
    fileList->setSelectionMode(selection);
    fileList->setIconSize(QSize(16, 16));
    for (int column = 0; column < 3; ++column)
        fileList->setColumnWidth(column, px(columnTwips[std::size_t(column)]));
}

void fillPreviewChoices(QComboBox* comboPrev, bool canAdd)
{
    comboPrev->clear();
    comboPrev->addItem(StringTable::text(112));
    comboPrev->addItem(StringTable::text(108));
    if (canAdd)
        comboPrev->addItem(StringTable::text(113));
    comboPrev->setCurrentIndex(0);
}

void runModalOver(QDialog& form, QWidget* owner)
{
    // The Dialog flag goes along with the new parent, because a widget given a parent without a
    // window flag becomes an embedded child instead of a window.
    if (form.parentWidget() != owner)
        form.setParent(owner, form.windowFlags() | Qt::Dialog);
    modalForms().runModal(form);
}

int outerWidthTwips(const QWidget& form)
{
    return form.width() * TwipsPerPixel + FrameWidthTwips;
}

int outerHeightTwips(const QWidget& form)
{
    return form.height() * TwipsPerPixel + FrameHeightTwips;
}

void keepInside(QWidget& form, const QRect& area)
{
    const QSize frame = form.frameGeometry().size() - form.size();
    form.resize(std::min(form.width(), area.width() - frame.width()),
                std::min(form.height(), area.height() - frame.height()));
    // The frame is read again because the resize changed it. The outer max lets the left and top
    // edges win when the window is still larger than area. With area from 0 to 1000, a window 300
    // wide at 900 moves to min(900, 700) = 700.
    const QRect outer = form.frameGeometry();
    form.move(std::max(area.left(), std::min(outer.left(), area.left() + area.width() - outer.width())),
              std::max(area.top(), std::min(outer.top(), area.top() + area.height() - outer.height())));
}

void switchCompactView(QDialog& form, QAbstractButton* viewButton, bool compact, std::array<float, 4>& saved,
                       int dirWidth)
{
    auto setOuterTwips = [&form](float width, float height, float top, float left) {
        form.resize(int(width - FrameWidthTwips) / TwipsPerPixel, int(height - FrameHeightTwips) / TwipsPerPixel);
        form.move(int(left) / TwipsPerPixel, int(top) / TwipsPerPixel);
    };
    if (compact) {
        // Stored in the parameter order of setOuterTwips, and taken from the full view: a second
        // compact switch in a row would overwrite it with compact measures.
        saved = {float(outerWidthTwips(form)), float(outerHeightTwips(form)),
                 float(form.frameGeometry().top() * TwipsPerPixel), float(form.frameGeometry().left() * TwipsPerPixel)};
        FrmMap& w = frmMap();
        const int height = w.Toolbar1->height() + w.frameData->height() + w.frameData->y() + 30;
        setOuterTwips(float(outerWidthTwips(form) - dirWidth), float(height * TwipsPerPixel),
                      float(w.frameGeometry().top() * TwipsPerPixel),
                      float((w.frameData->x() + w.frameGeometry().left()) * TwipsPerPixel));
        // The compact view follows the main window, which may reach past the screen.
        if (const QScreen* screen = w.screen())
            keepInside(form, screen->availableGeometry());
        viewButton->setText(QStringLiteral("<<"));
    } else {
        setOuterTwips(saved[0], saved[1], saved[2], saved[3]);
        viewButton->setText(QStringLiteral(">>"));
    }
}

void setListsBusy(bool busy, QProgressBar* progress, QTreeWidget* fileList, QTreeView* dir, QComboBox* drive)
{
    progress->setVisible(busy);
    fileList->setEnabled(!busy);
    dir->setEnabled(!busy);
    drive->setEnabled(!busy);
}

int placeLists(int width, int height, bool compact, int dirWidth, int fixedColumns, QComboBox* drive, QTreeView* dir,
               QTreeWidget* fileList)
{
    int listLeft = ListsLeft;
    if (compact) {
        dir->hide();
        drive->hide();
    } else {
        listLeft = ListsLeft + dirWidth + 100;
        dir->show();
        drive->show();
    }
    place(dir, ListsLeft, DirTop, dirWidth, height - DirTop - ButtonHeight - 510);
    // For width 9000 and dirWidth 2400 the full view gives listLeft 2620 and listWidth 6180; the
    // compact view gives 120 and 8680.
    const int listWidth = width - listLeft - 200;
    place(fileList, listLeft, FileListTop, listWidth, height - FileListTop - ButtonHeight - 600);
    fileList->setColumnWidth(3, std::max(0, px(listWidth - fixedColumns - 350)));
    return height - ButtonHeight - 520;
}

} // namespace FormLayout
