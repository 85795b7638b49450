#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class QPrinter;
class QWidget;

// One choice of a file filter: the label shown and its name patterns.
struct FileFilter {
    QString label;
    QStringList patterns;
};

// Reads a filter written as "label|*.a;*.b|label2|*.c": labels and pattern
// lists alternate; blanks around patterns are dropped and a trailing "|" or a
// blank last label without patterns adds nothing.
QList<FileFilter> parseFileFilter(const QString& filter);
// The same filters as Qt name filters, "label (*.a *.b)", in their order.
QStringList toQtNameFilters(const QList<FileFilter>& filters);
// A name to save under, typed without an extension, with the one of the
// filter's first pattern added ("campo" and "*.pre" give "campo.pre"). A name
// that has an extension, or a filter whose first pattern names none ("*",
// "*.*"), leaves the name as typed.
QString withFilterExtension(const QString& fileName, const FileFilter& filter);

struct FileDialogRequest {
    QString title;       // "" leaves the dialog's own title
    QString filter;      // "label|*.a;*.b|..."
    int filterIndex = 1; // the filter chosen at first, from 1
    QString initDir;     // the folder the dialog starts in
    QString fileName;    // the name proposed
    // Save only: ask before an existing file is overwritten; without it an
    // existing file is taken without a question.
    bool overwritePrompt = false;
    QWidget* owner = nullptr;
};

// Cancel is a result, not an error: `cancelled` and nothing else set.
struct FileDialogResult {
    bool cancelled = true;
    QString fileName;      // the chosen file (the first one when several)
    QStringList fileNames; // every chosen file, full paths
    int filterIndex = 0;   // the filter chosen, from 1
};

struct ColorDialogRequest {
    std::optional<QColor> initial; // none: the dialog's own start colour
    QWidget* owner = nullptr;
};

struct ColorDialogResult {
    bool cancelled = true;
    QColor color;
    // The colour as the program stores it: red + 256 * green + 65536 * blue.
    long storedValue() const { return color.red() + 256L * color.green() + 65536L * color.blue(); }
};

struct PrintDialogResult {
    bool cancelled = true;
};

// The common dialogs: open, save, colour, printer set-up and print.
class CommonDialogs {
public:
    virtual ~CommonDialogs() = default;
    virtual FileDialogResult openFile(const FileDialogRequest& request) = 0;
    // Several files may be chosen.
    virtual FileDialogResult openFiles(const FileDialogRequest& request) = 0;
    virtual FileDialogResult saveFile(const FileDialogRequest& request) = 0;
    virtual ColorDialogResult chooseColor(const ColorDialogRequest& request) = 0;
    // Lets the user choose the printer, its paper and orientation for the
    // prints to come; its button accepts the choice and prints nothing.
    // Settles `printer`.
    virtual PrintDialogResult printerSetup(QPrinter& printer, QWidget* owner) = 0;
    // The question before printing; settles `printer` for the print that follows.
    virtual PrintDialogResult print(QPrinter& printer, QWidget* owner) = 0;
};

// The Qt dialogs, each run through the modal-forms service.
class QtCommonDialogs : public CommonDialogs {
public:
    FileDialogResult openFile(const FileDialogRequest& request) override;
    FileDialogResult openFiles(const FileDialogRequest& request) override;
    FileDialogResult saveFile(const FileDialogRequest& request) override;
    ColorDialogResult chooseColor(const ColorDialogRequest& request) override;
    PrintDialogResult printerSetup(QPrinter& printer, QWidget* owner) override;
    PrintDialogResult print(QPrinter& printer, QWidget* owner) override;
};

// The dialogs in force: the ones installed, else the Qt ones.
CommonDialogs& commonDialogs();
// Installs dialogs (nullptr puts the Qt ones back). The caller keeps ownership.
void setCommonDialogs(CommonDialogs* dialogs);
