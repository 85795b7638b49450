#pragma once

#include "platform/SingleInstance.h"

#include <QDialog>
#include <QString>
#include <string>
#include <vector>

class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSlider;

// The conversion of aerial-tracker track files into swath shapefiles. In batch
// mode (exportFiles) it converts a list of files in one run, each beside its
// source under the same name without ".skv", and writes one result line per
// file; in single mode it converts the file SHPdlgOrig into the base name
// SHPdlgDest and reports with a message box.
//
// A single global instance as the other forms: `instance()`, `isLoaded()`,
// `unload()`. After a batch the form offers only "Cerrar"; a new batch starts
// on a freshly loaded form.
//
// The designed captions are Spanish in every language (setCaptions would put
// them in the user's language, but nothing calls it); the texts set while it
// runs follow the language.
class ShpExportDialog : public QDialog, public SingleInstance<ShpExportDialog> {
    Q_OBJECT

public:
    // Prepares the batch for fileList (element 0 the folder with its final
    // separator, then the names of the files in it) and shows the dialog modal
    // over owner; returns when it closes.
    void exportFiles(const std::vector<std::string>& fileList, QWidget* owner);
    // Converts every file of the batch list with the options as they stand,
    // appending a result line for each to msgs.
    void exportList();
    void setCaptions();

    // The track file and the output base name of the single mode.
    std::string SHPdlgOrig;
    std::string SHPdlgDest;

    QLabel* Label1;
    QLineEdit* txtOrig;
    QLabel* Label2;
    QLineEdit* txtDest;
    QRadioButton* expAll;
    QRadioButton* expFum;
    QGroupBox* Frame1;
    QSlider* Slider1;
    QLabel* polyLen;
    QListWidget* msgs;
    QPushButton* cmdExport;
    QPushButton* cmdCancel;
    QFrame* Line1;
    QFrame* Line2;

private:
    friend class SingleInstance<ShpExportDialog>;
    ShpExportDialog();
    void Form_Load();
    void cmdExport_Click();
    void CmdCancel_Click();
    void Slider1_Scroll();
    void Slider1_Change();

    bool batchMode = false;
    std::vector<std::string> exportFileList_;
};
