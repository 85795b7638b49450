/*
 * Runs the file, colour and print dialogs modally on Qt and turns their outcome into plain result
 * structs. A file request has its filter string parsed into labels and patterns, which become Qt
 * name filters; after acceptance the chosen filter is mapped back to a number from 1, and that
 * number selects the extension a saved name may gain. Each dialog runs through modalForms(), and
 * the overwrite question goes through messageSink(). Callers reach the service through
 * commonDialogs(), which prefers an installed implementation to the Qt one.
 */
#include "CommonDialogs.h"

#include "ModalForms.h"
#include "StringTable.h"
#include "model/display/MessageSink.h"

#include <QApplication>
#include <QColorDialog>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

namespace {

CommonDialogs* g_dialogs = nullptr;

// Without an explicit owner the active modal window comes before the active window, so a dialog
// opened from another dialog is parented to that one.
QWidget* ownerOrActive(QWidget* owner)
{
    if (owner)
        return owner;
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    return QApplication::activeWindow();
}

// The chosen filter from 1; the dialog may answer it with its patterns or,
// as it shows it, by its label alone.
int chosenFilter(const QList<FileFilter>& filters, const QStringList& names, const QString& selected)
{
    // The full name, patterns included, is tried first; only if that fails are labels compared,
    // with runs of white space collapsed. With duplicate labels the first one wins.
    qsizetype index = names.indexOf(selected);
    for (qsizetype i = 0; index < 0 && i < filters.size(); ++i)
        if (filters[i].label.simplified() == selected.simplified())
            index = i;
    // An unknown selection counts as the first filter, and so does an empty list, so the result
    // can exceed the number of filters and must be checked before indexing.
    return index < 0 ? 1 : int(index) + 1;
}

FileDialogResult runFileDialog(const FileDialogRequest& request, QFileDialog::AcceptMode acceptMode,
                               QFileDialog::FileMode fileMode)
{
    QList<FileFilter> filters = parseFileFilter(request.filter);
    QStringList names = toQtNameFilters(filters);
    QFileDialog dialog(ownerOrActive(request.owner), request.title);
    dialog.setAcceptMode(acceptMode);
    dialog.setFileMode(fileMode);
    // The overwrite question is asked below through the message box service.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    // Labels often name their patterns already; the patterns are not repeated.
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    if (!names.isEmpty()) {
        dialog.setNameFilters(names);
        // Requests count filters from 1. With three filters, 0 or 4 falls back to 1, which keeps
        // the list access below in range.
        int index = request.filterIndex >= 1 && request.filterIndex <= names.size() ? request.filterIndex : 1;
        dialog.selectNameFilter(names[index - 1]);
    }
    if (!request.initDir.isEmpty() && QFileInfo(request.initDir).isDir())
        dialog.setDirectory(request.initDir);
    if (!request.fileName.isEmpty())
        dialog.selectFile(request.fileName);

    // Only a refused overwrite goes round again; the same dialog object is reused, so the user
    // returns to it instead of starting over.
    for (;;) {
        if (modalForms().runModal(dialog) != QDialog::Accepted)
            return {};
        QStringList files = dialog.selectedFiles();
        if (files.isEmpty() || files.first().isEmpty())
            return {};
        const int filterIndex = chosenFilter(filters, names, dialog.selectedNameFilter());
        // The extension is added before the existence test, so the question concerns the name that
        // will be returned: "plan" saved under "*.txt" is checked as "plan.txt". The size test
        // covers a request without filters, where the filter number is still 1.
        if (acceptMode == QFileDialog::AcceptSave && filterIndex <= filters.size())
            files.first() = withFilterExtension(files.first(), filters[filterIndex - 1]);
        if (acceptMode == QFileDialog::AcceptSave && request.overwritePrompt && QFileInfo::exists(files.first())) {
            QString question =
                QCoreApplication::translate("QFileDialog", "%1 already exists.\nDo you want to replace it?")
                    .arg(QFileInfo(files.first()).fileName());
            if (messageSink().show(question.toStdString(), MessageButtons::YesNo, MessageIcon::Exclamation,
                                   dialog.windowTitle().toStdString()) != MessageAnswer::Yes) {
                // Puts the completed name back in the dialog, extension included, for the user to
                // edit.
                dialog.selectFile(files.first());
                continue;
            }
        }
        FileDialogResult result;
        result.cancelled = false;
        result.fileNames = files;
        result.fileName = files.first();
        result.filterIndex = filterIndex;
        return result;
    }
}

// acceptText, when given, replaces the caption of the button that accepts.
PrintDialogResult runPrintDialog(QPrinter& printer, QWidget* owner, const QString& acceptText = QString())
{
    QPrintDialog dialog(&printer, ownerOrActive(owner));
    // Print to a PDF file, but no page numbers and no selection: the program
    // prints its one page as a whole.
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize |
                      QAbstractPrintDialog::PrintCollateCopies);
    // The button is searched for among the dialog's children, as it may not exist in every form of
    // the print dialog; the caption then stays as it is.
    if (!acceptText.isEmpty())
        if (auto* buttons = dialog.findChild<QDialogButtonBox*>())
            if (QPushButton* accept = buttons->button(QDialogButtonBox::Ok))
                accept->setText(acceptText);
    PrintDialogResult result;
    result.cancelled = modalForms().runModal(dialog) != QDialog::Accepted;
    return result;
}

} // namespace

// Splits alternating labels and pattern lists: "Text|*.txt;*.log|All|*.*" gives two filters, the
// first with two patterns. A last label with no pattern part is kept, with an empty pattern list.
QList<FileFilter> parseFileFilter(const QString& filter)
{
    QList<FileFilter> filters;
    const QStringList parts = filter.split(QLatin1Char('|'));
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        FileFilter f;
        f.label = parts[i].trimmed();
        if (i + 1 < parts.size()) {
            for (const QString& pattern : parts[i + 1].split(QLatin1Char(';'))) {
                QString p = pattern.trimmed();
                if (!p.isEmpty())
                    f.patterns << p;
            }
        }
        // An empty string still splits into one empty part, and this test turns it into no filters
        // at all. Dropped pairs take no number, so filter indexes count only the filters kept.
        if (f.label.isEmpty() && f.patterns.isEmpty())
            continue;
        filters << f;
    }
    return filters;
}

QStringList toQtNameFilters(const QList<FileFilter>& filters)
{
    QStringList names;
    for (const FileFilter& f : filters) {
        QStringList patterns = f.patterns.isEmpty() ? QStringList{QStringLiteral("*")} : f.patterns;
        // Both values go in through one arg() call, so a "%2" inside a label is not taken for a
        // placeholder. The result reads like "Text (*.txt *.log)", and a filter without patterns
        // accepts everything through "*".
        names << QStringLiteral("%1 (%2)").arg(f.label, patterns.join(QLatin1Char(' ')));
    }
    return names;
}

// Only the first pattern can supply an extension, and only in the form "*.ext"; otherwise the name
// comes back unchanged.
QString withFilterExtension(const QString& fileName, const FileFilter& filter)
{
    if (filter.patterns.isEmpty())
        return fileName;
    const QString& pattern = filter.patterns.first();
    if (!pattern.startsWith(QLatin1String("*.")))
        return fileName;
    const QString extension = pattern.mid(1);
    // Rejects what is left of "*." (a lone dot) and of "*.*" (".*"), neither of which names a
    // definite extension.
    if (extension.size() < 2 || extension.contains(QLatin1Char('*')) || extension.contains(QLatin1Char('?')))
        return fileName;
    // A leading dot marks a hidden file, not an extension.
    const QString name = QFileInfo(fileName).fileName();
    // Any later dot counts as an extension: "plan.v2" stays as typed, while "plan" and ".plan"
    // become "plan.txt" and ".plan.txt" under "*.txt".
    if (name.lastIndexOf(QLatin1Char('.')) > 0)
        return fileName;
    return fileName + extension;
}

FileDialogResult QtCommonDialogs::openFile(const FileDialogRequest& request)
{
    return runFileDialog(request, QFileDialog::AcceptOpen, QFileDialog::ExistingFile);
}

FileDialogResult QtCommonDialogs::openFiles(const FileDialogRequest& request)
{
    return runFileDialog(request, QFileDialog::AcceptOpen, QFileDialog::ExistingFiles);
}

FileDialogResult QtCommonDialogs::saveFile(const FileDialogRequest& request)
{
    return runFileDialog(request, QFileDialog::AcceptSave, QFileDialog::AnyFile);
}

ColorDialogResult QtCommonDialogs::chooseColor(const ColorDialogRequest& request)
{
    QColorDialog dialog(ownerOrActive(request.owner));
    if (request.initial)
        dialog.setCurrentColor(*request.initial);
    ColorDialogResult result;
    // On cancel the result goes back without a colour being set, so callers should test cancelled
    // before reading it.
    if (modalForms().runModal(dialog) != QDialog::Accepted)
        return result;
    result.cancelled = false;
    result.color = dialog.selectedColor();
    return result;
}

PrintDialogResult QtCommonDialogs::printerSetup(QPrinter& printer, QWidget* owner)
{
    // Qt's dialog offers to print; here it only settles the printer, its paper
    // and orientation for the prints to come.
    return runPrintDialog(printer, owner, StringTable::text(208));
}

PrintDialogResult QtCommonDialogs::print(QPrinter& printer, QWidget* owner)
{
    return runPrintDialog(printer, owner);
}

CommonDialogs& commonDialogs()
{
    static QtCommonDialogs qt;
    return g_dialogs ? *g_dialogs : qt;
}

void setCommonDialogs(CommonDialogs* dialogs)
{
    // Stores the bare pointer without taking ownership; nullptr brings the Qt dialogs back.
    g_dialogs = dialogs;
}
