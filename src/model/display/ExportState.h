#pragma once

// What the text export tells the records while it writes: the point records
// give their working width in centimetres to a text file, in metres elsewhere.
namespace ExportState {

// True while the text export writes a file, until the file is closed, also when
// the export fails.
extern bool g_exportingText;

// Sets g_exportingText for the life of the object and puts the former value
// back however the export ends.
class ExportingTextScope {
public:
    ExportingTextScope();
    ~ExportingTextScope();
    ExportingTextScope(const ExportingTextScope&) = delete;
    ExportingTextScope& operator=(const ExportingTextScope&) = delete;

private:
    bool previous_;
};

} // namespace ExportState
