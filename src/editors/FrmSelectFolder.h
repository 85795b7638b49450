#pragma once

#include "platform/SingleInstance.h"

#include <QDialog>
#include <QString>

class FolderBrowser;
class QComboBox;
class QPushButton;
class QTreeView;

// The folder picker: a volume list and a folder tree in a small modal tool
// window. getFolder answers the folder chosen, "" after Cancel, and keeps the
// last folder chosen in the setting "SelectFolder", which the work-order
// dialog's copy command starts from too.
//
// A single global instance (`instance()`, `isLoaded()`, `unload()`, as
// frmInput describes); getFolder loads it and unloads it once it closes.
class frmSelectFolder : public QDialog, public SingleInstance<frmSelectFolder> {
    Q_OBJECT

public:
    // Starts in startPath, or when it is "" in the setting "SelectFolder"
    // (default the program's folder), which startPath then receives. An empty
    // title keeps the caption "Seleccione una carpeta".
    static QString getFolder(QWidget* owner, const QString& title, QString& startPath);

    QTreeView* Dir1;
    QComboBox* Drive1;
    QPushButton* CmdCancel;
    QPushButton* cmdOpen;

    // The folder tree's folder as the file system names it: no final
    // separator, except for the root of a volume.
    QString dirPath() const;
    // Points the folder tree at folder (either separator); a folder that does
    // not exist leaves it where it was.
    void setDirPath(const QString& folder);
    QString drivePath() const;

    void Drive1_Change();
    void cmdOpen_Click();
    void CmdCancel_Click();
    void Form_Resize();

    // The window's frame cancels, as the Cancel button does.
    void reject() override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class SingleInstance<frmSelectFolder>;
    frmSelectFolder();

    // Keeps the folder shown; a volume picked shows its root.
    FolderBrowser* browser_;
};
