#pragma once

#include <QString>

#include <memory>

class QPrinter;

// The printer a print starts with: the system's default printer or, on a
// machine with no printer installed, a PDF file named Fieldora.pdf in the
// user's documents folder (the home folder when there is none). The print
// dialog can turn either into the other.
std::shared_ptr<QPrinter> newPrinter();

// A new printer with the choices made on chosen: the printer or the PDF file,
// the paper, its orientation and margins, the copies and the colour. A
// printer keeps its PDF writer from one print to the next, and a writer that
// once failed to write fails every later page; a print on a printer of its
// own starts clean.
std::unique_ptr<QPrinter> printerLike(const QPrinter& chosen);

// Where a printer puts the page, for the user: the PDF file, else the printer's name.
QString printTarget(const QPrinter& printer);
