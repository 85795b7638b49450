#pragma once

#include <QString>

#include <string>

class QPrinter;

// A print to a PDF file goes to a file of its own beside that PDF and takes
// its place only once the whole document is on the disk. Qt's PDF writer says
// nothing when the disk refuses its bytes (a nearly full stick): written over
// the PDF itself, a failed print would leave a broken file where a good one
// stood. A PDF named after a device or a pipe (/dev/full) is made among the
// temporary files and written into it once whole. A printer that prints to
// no file is left as it is.
//
//     PdfPrintFile file(printer);       // the printer now writes the temporary
//     ... begin, draw and end a painter on the printer ...
//     if (!file.commit()) report(file.reason());
class PdfPrintFile {
public:
    // Points printer at a new temporary file in its PDF's folder. The printer
    // must not be printing.
    explicit PdfPrintFile(QPrinter& printer);
    // Gives the printer its PDF's name back and removes the temporary file
    // unless commit() put it in place.
    ~PdfPrintFile();
    PdfPrintFile(const PdfPrintFile&) = delete;
    PdfPrintFile& operator=(const PdfPrintFile&) = delete;

    // False when the temporary file could not be made; reason() says why and
    // nothing should be printed.
    bool ready() const { return ready_; }
    // After the painter on the printer has ended: checks that the PDF is
    // whole, syncs it and renames it over the old one. False, with the old file
    // untouched, the temporary one removed and reason() set, when any of it
    // failed. True at once for a printer that prints to no file.
    bool commit();
    // The system's words for the last failure; "" while there was none.
    const QString& reason() const { return reason_; }

    // Whether the file at path is a complete PDF: it starts as one and ends in
    // a trailer whose cross-reference offset points at the cross-reference
    // table, which a file cut short or missing bytes on the way does not.
    static bool isWholePdf(const std::string& path);

private:
    void giveBackName();

    QPrinter& printer_;
    QString target_;
    std::string temporary_;
    bool intoDevice_ = false; // the PDF's name is no regular file
    bool ready_ = true;
    bool done_ = false;
    QString reason_;
};
