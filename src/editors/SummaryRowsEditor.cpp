/*
 * Builds and runs a dialog in which the list widget is itself the data: rows live only as item
 * texts, and rows() reads them back for a derived class to write. A derived class fills it with
 * clearForm, addRow and makeFirstRowCurrent, in that order. From then on the button handlers edit
 * the items directly and set changed_, which decides whether Accept calls writeRows. The text
 * boxes are a copy of the current row, and filling_ keeps the two from feeding back into each
 * other.
 */
#include "SummaryRowsEditor.h"

#include "model/display/MessageSink.h"
#include "platform/QtPlainText.h"
#include "platform/StringTable.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>

namespace {

constexpr int TwipsPerPixel = 15;

// Integer division drops the remainder: the list's width of 4965 gives 331 pixels, while the
// column width of 2000 gives 133.
constexpr int px(int twips)
{
    return twips / TwipsPerPixel;
}

void place(QWidget* w, int left, int top, int width, int height)
{
    w->setGeometry(px(left), px(top), px(width), px(height));
}

constexpr int ClientWidth = 6540;
constexpr int ClientHeight = 4620;
constexpr int ButtonLeft = 5205;
constexpr int ButtonWidth = 1215;
constexpr int ButtonHeight = 375;

} // namespace

SummaryRowsEditor::SummaryRowsEditor(bool changeOnTyping) : changeOnTyping_(changeOnTyping)
{
    DataList = new QTreeWidget(this);
    DataList->setColumnCount(3);
    DataList->setHeaderLabels({QString(), QString(), QString()});
    DataList->setRootIsDecorated(false);
    DataList->setSelectionMode(QAbstractItemView::SingleSelection);
    DataList->setColumnWidth(0, px(2000));
    DataList->setColumnWidth(1, px(1600));
    place(DataList, 120, 120, 4965, 2895);

    cmdAdd = new QPushButton(this);
    cmdQuit = new QPushButton(this);
    cmdUp = new QPushButton(this);
    cmdDown = new QPushButton(this);
    cmdAcept = new QPushButton(this);
    CmdCancel = new QPushButton(this);
    place(cmdAdd, ButtonLeft, 120, ButtonWidth, ButtonHeight);
    place(cmdQuit, ButtonLeft, 540, ButtonWidth, ButtonHeight);
    place(cmdUp, ButtonLeft, 1080, ButtonWidth, ButtonHeight);
    place(cmdDown, ButtonLeft, 1500, ButtonWidth, ButtonHeight);
    place(cmdAcept, ButtonLeft, 2220, ButtonWidth, ButtonHeight);
    place(CmdCancel, ButtonLeft, 2640, ButtonWidth, ButtonHeight);

    Frame1 = new QGroupBox(this);
    place(Frame1, 120, 3120, 6300, 1380);
    txtCampo1 = new QLineEdit(Frame1);
    txtCampo2 = new QLineEdit(Frame1);
    txtCampo3 = new QLineEdit(Frame1);
    cmdChange = new QPushButton(Frame1);
    place(txtCampo1, 120, 480, 2175, 315);
    place(txtCampo2, 2400, 480, 1575, 315);
    place(txtCampo3, 4080, 480, 975, 315);
    place(cmdChange, 5160, 450, 1020, ButtonHeight);
    // An auto-default button would take over the Enter key when it gets the focus. With that off
    // for all of them, Enter in a box runs cmdChange, the one default button.
    for (QPushButton* b : {cmdAdd, cmdQuit, cmdUp, cmdDown, cmdAcept, CmdCancel, cmdChange})
        b->setAutoDefault(false);
    cmdChange->setDefault(true);
    setFixedSize(px(ClientWidth), px(ClientHeight));

    // Only a click refills the boxes. Code that sets the current row itself must call
    // DataList_Click as well if the boxes are to follow, as frmWrkEdit::Form_Load does at its end.
    connect(DataList, &QTreeWidget::itemClicked, this, [this] { DataList_Click(); });
    connect(cmdChange, &QPushButton::clicked, this, &SummaryRowsEditor::cmdChange_Click);
    connect(cmdAdd, &QPushButton::clicked, this, &SummaryRowsEditor::cmdAdd_Click);
    connect(cmdQuit, &QPushButton::clicked, this, &SummaryRowsEditor::cmdQuit_Click);
    connect(cmdUp, &QPushButton::clicked, this, &SummaryRowsEditor::cmdUp_Click);
    connect(cmdDown, &QPushButton::clicked, this, &SummaryRowsEditor::cmdDown_Click);
    connect(cmdAcept, &QPushButton::clicked, this, &SummaryRowsEditor::cmdAcept_Click);
    connect(CmdCancel, &QPushButton::clicked, this, &SummaryRowsEditor::CmdCancel_Click);
    if (changeOnTyping_) {
        // Typing edits the current row at once, letter by letter.
        for (QLineEdit* box : {txtCampo1, txtCampo2, txtCampo3})
            connect(box, &QLineEdit::textChanged, this, [this] { cmdChange_Click(); });
    }
}

void SummaryRowsEditor::clearForm()
{
    filling_ = true;
    DataList->clear();
    txtCampo1->clear();
    txtCampo2->clear();
    txtCampo3->clear();
    filling_ = false;
    // addRow does not touch the mark, so a list filled after this and then accepted unedited
    // closes without a write.
    changed_ = false;
}

void SummaryRowsEditor::setCaptions()
{
    Frame1->setTitle(StringTable::text(212));
    cmdAdd->setText(StringTable::text(204));
    cmdQuit->setText(StringTable::text(205));
    cmdUp->setText(StringTable::text(213));
    cmdDown->setText(StringTable::text(214));
    cmdChange->setText(StringTable::text(215));
    cmdAcept->setText(StringTable::text(208));
    CmdCancel->setText(StringTable::text(207));
}

void SummaryRowsEditor::addRow(const Row& row)
{
    DataList->addTopLevelItem(new QTreeWidgetItem({row.name, row.value, row.unit}));
}

// NoUpdate moves the current index without selecting it. Until a row is selected, Change edits
// this first row, Add appends at the end, and Remove, Up and Down do nothing. An empty list is
// left alone.
void SummaryRowsEditor::makeFirstRowCurrent()
{
    if (QTreeWidgetItem* first = DataList->topLevelItem(0))
        DataList->selectionModel()->setCurrentIndex(DataList->indexFromItem(first), QItemSelectionModel::NoUpdate);
}

QList<SummaryRowsEditor::Row> SummaryRowsEditor::rows() const
{
    QList<Row> all;
    for (int i = 0; i < DataList->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = DataList->topLevelItem(i);
        all.push_back({item->text(0), item->text(1), item->text(2)});
    }
    return all;
}

QTreeWidgetItem* SummaryRowsEditor::selectedCurrentRow() const
{
    QTreeWidgetItem* current = DataList->currentItem();
    return current && current->isSelected() ? current : nullptr;
}

void SummaryRowsEditor::DataList_Click()
{
    // When typing edits the row, the first setText would otherwise run cmdChange_Click with two
    // boxes still old: going from A, 1, kg to the row B, 2, m would turn that row into B, 1, kg
    // before its value and unit were read.
    filling_ = true;
    if (const QTreeWidgetItem* current = DataList->currentItem()) {
        txtCampo1->setText(current->text(0));
        txtCampo2->setText(current->text(1));
        txtCampo3->setText(current->text(2));
    }
    filling_ = false;
}

void SummaryRowsEditor::cmdChange_Click()
{
    QTreeWidgetItem* current = DataList->currentItem();
    if (!current || filling_)
        return;
    current->setText(0, PlainText::trimBlanks(txtCampo1->text()));
    current->setText(1, PlainText::trimBlanks(txtCampo2->text()));
    current->setText(2, PlainText::trimBlanks(txtCampo3->text()));
    // Set even when the trimmed texts equal the old ones, so Accept then writes the rows again.
    changed_ = true;
}

void SummaryRowsEditor::cmdAdd_Click()
{
    auto* row = new QTreeWidgetItem({QString(), QString(), QString()});
    // The blank row goes in front of the selected one: A, B with B selected becomes A, blank, B. B
    // stays current, so the boxes still edit B until the new row is clicked.
    if (QTreeWidgetItem* current = selectedCurrentRow())
        DataList->insertTopLevelItem(DataList->indexOfTopLevelItem(current), row);
    else
        DataList->addTopLevelItem(row);
    changed_ = true;
    DataList->setFocus();
}

void SummaryRowsEditor::cmdQuit_Click()
{
    QTreeWidgetItem* current = selectedCurrentRow();
    if (!current)
        return;
    DataList->setFocus();
    const MessageAnswer answer =
        messageSink().show(StringTable::text(216).toStdString(), MessageButtons::YesNoCancel, MessageIcon::Exclamation);
    if (answer != MessageAnswer::Yes)
        return;
    {
        // The list would make a neighbour current; the row is gone and no row
        // is current until the user clicks one.
        const QSignalBlocker quiet(DataList);
        delete current;
        // Clears the current index along with the selection, so Change has no row to write to
        // either.
        DataList->selectionModel()->clear();
    }
    changed_ = true;
    // Runs once no row is current, so an override may alter the boxes without changing a
    // neighbouring row.
    afterRemove();
}

void SummaryRowsEditor::moveCurrentRow(int step)
{
    QTreeWidgetItem* current = selectedCurrentRow();
    if (!current)
        return;
    const int k = DataList->indexOfTopLevelItem(current);
    const int target = k + step;
    // The target index holds for the list after the row is taken out. In A, B, C, moving B down
    // takes it from 1 and inserts it at 2, the end of A, C, giving A, C, B. Moving A up gives -1
    // and changes nothing.
    if (target >= 0 && target < DataList->topLevelItemCount()) {
        QTreeWidgetItem* row = DataList->takeTopLevelItem(k);
        DataList->insertTopLevelItem(target, row);
        // Taking the row out lost its current and selected state; restoring both lets repeated Up
        // or Down carry the same row along.
        DataList->setCurrentItem(row);
        row->setSelected(true);
        changed_ = true;
    }
    DataList->setFocus();
}

void SummaryRowsEditor::cmdUp_Click()
{
    moveCurrentRow(-1);
}

void SummaryRowsEditor::cmdDown_Click()
{
    moveCurrentRow(1);
}

void SummaryRowsEditor::cmdAcept_Click()
{
    // After a failed write changed_ stays set, so the next Accept tries again.
    if (changed_ && !writeRows())
        return;
    accept();
}

void SummaryRowsEditor::CmdCancel_Click()
{
    reject();
}
