#pragma once

#include <QString>

#include <memory>

class QPrinter;

// The printer a print starts with: the system's default printer or, on a
// machine with no printer installed, a PDF file named Fieldora.pdf in the
// user's documents folder (the home folder when there is none). The print
// dialog can turn either into the other.
std::shared_ptr<QPrinter> newPrinter();

// Where a printer puts the page, for the user: the PDF file, else the printer's name.
QString printTarget(const QPrinter& printer);
