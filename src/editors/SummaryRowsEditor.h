#pragma once

#include <QDialog>
#include <QString>

class QGroupBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// The design the two summary editors share (frmPropEdit on a summary in
// memory, frmWrkEdit on a work summary file): a list of rows of name, value and
// unit, three boxes that edit the current row, and the commands that add,
// remove and move rows. The list keeps a current row also when it is not
// highlighted; Add, Remove, Up and Down act on it only while it is shown as
// selected. Every command that changes the rows sets the change mark, and
// Accept writes the rows back only when it is set.
class SummaryRowsEditor : public QDialog {
    Q_OBJECT

public:
    struct Row {
        QString name;
        QString value;
        QString unit;
    };

    QTreeWidget* DataList;
    QGroupBox* Frame1;
    QLineEdit* txtCampo1; // name
    QLineEdit* txtCampo2; // value
    QLineEdit* txtCampo3; // unit
    QPushButton* cmdChange;
    QPushButton* cmdAdd;
    QPushButton* cmdQuit;
    QPushButton* cmdUp;
    QPushButton* cmdDown;
    QPushButton* cmdAcept;
    QPushButton* CmdCancel;

    bool changed() const { return changed_; }
    // The rows of the list in list order.
    QList<Row> rows() const;

    // The handlers, as the controls run them.
    void DataList_Click();
    void cmdChange_Click();
    void cmdAdd_Click();
    void cmdQuit_Click();
    void cmdUp_Click();
    void cmdDown_Click();
    void cmdAcept_Click();
    void CmdCancel_Click();

protected:
    explicit SummaryRowsEditor(bool changeOnTyping);

    // Back to the designed state: no rows, empty boxes, no change mark.
    void clearForm();
    void setCaptions();
    void addRow(const Row& row);
    // After a fill the first row is current but not highlighted.
    void makeFirstRowCurrent();
    // Writes the rows back; false keeps the editor open (nothing was written).
    virtual bool writeRows() = 0;
    // What Remove leaves in the boxes.
    virtual void afterRemove() = 0;

    // The current row only while it is shown as selected.
    QTreeWidgetItem* selectedCurrentRow() const;

private:
    void moveCurrentRow(int step);

    const bool changeOnTyping_;
    bool changed_ = false;
    // True only while the boxes are filled from the current row, so that the
    // filling does not write back into the row.
    bool filling_ = false;
};
