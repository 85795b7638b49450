#pragma once

#include "SummaryRowsEditor.h"

#include "model/numbers/TextEncoding.h"
#include "platform/SingleInstance.h"

#include <QString>

#include <string>

// The work-file editor: edits the work summary file behind the summary the
// main window shows (FrmMap::workFilePath). Its load reads the file's records;
// Accept, after a change, rewrites the file with one record per row. Names
// are shown as the file holds them without their closing colon, which the
// writer puts back. Rows change only through the Change button (or Enter).
// The reading stops at a damaged record (an empty name, a blank line, a stray
// or missing quote), which the user is told of, or at one the end of the file
// cuts short; Accept writes what follows from there back as it stood, after
// the rows of the list.
//
// Only a summary file that is not there starts an empty list, which Accept
// writes as a new file. One that is there but cannot be read (no right to
// read it, a folder or a pipe under its name, an error of the disk) is not
// edited: the user is told so with its path, and the editor does not open, so
// that no Accept puts the rows of an empty list in place of rows it never read.
//
// A single global instance (`instance()`, `isLoaded()`, `unload()`, as
// frmInput describes); the load runs when the instance is created, so the
// caller unloads it after each opening.
class frmWrkEdit : public SummaryRowsEditor, public SingleInstance<frmWrkEdit> {
    Q_OBJECT

public:
    // Shows the loaded editor modal over owner and returns once it has closed;
    // returns at once when its load refused the file.
    void showModal(QWidget* owner);

    // One record of the file: a double quote, the name and a colon, a double
    // quote, a comma, the value and the unit likewise quoted, then CR LF. A
    // double quote in a text is written as a single quote, a line break as a blank.
    static std::string recordText(const Row& row);

protected:
    bool writeRows() override;
    void afterRemove() override {}

private:
    friend class SingleInstance<frmWrkEdit>;
    frmWrkEdit();
    void Form_Load();
    static std::string recordField(const QString& text);

    // The file's own encoding; a new file is written in code page 1252.
    TextEncoding::Encoding encoding_ = TextEncoding::Encoding::Cp1252;
    // The file's text from the record the reading stopped at.
    QString unread_;
    // The file is there but could not be read.
    bool refused_ = false;
};
