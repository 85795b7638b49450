#pragma once

// What the work-record readers need of the main window: its dose statistics,
// its prompt for a number, its open-file list and the caption of its
// view-only-applied command. The main window implements it; tools and tests
// give their own.

#include "model/display/DoseStatistics.h"
#include "model/files/File.h"

#include <cstdint>
#include <string>

class ReaderHost {
public:
    virtual ~ReaderHost() = default;

    // The window's statistics. A reader widens a copy and hands it back with
    // assignFrom only when its file was read.
    virtual DoseStatistics& doseStatistics() = 0;

    // Whether the open-file list is empty: a reader starting on an empty list
    // begins the dose ranges afresh.
    virtual bool fileListEmpty() = 0;

    // Asks for a value in the window's prompt, modal, with "Fieldora" or the
    // given title; numeric lets only digits be typed. Answers what the user
    // accepted, "" for a cancel (an accepted empty box is a cancel too).
    virtual std::string showInput(const std::string& prompt, const std::string& title, const std::string& defaultText,
                                  bool numeric) = 0;
    // The window keeps the last answer of its prompt; a reader that caps a
    // width it was given puts the capped value there.
    virtual void setInputResult(const std::string& answer) = 0;

    // Adds a read file to the open-file list (the window's addFile: the list
    // rules decide whether and where; updateMargins widens the map bound;
    // first puts it in front).
    virtual void addFile(const FilePtr& newOne, bool updateMargins, bool first) = 0;

    // The caption of the command that shows only the applied swaths, which
    // names the work of the last console read ("Ver solo sembrado", ...).
    virtual void setDrawAllCaption(const std::string& caption) = 0;

    // The file at path ends inside a record (a copy cut short, a console
    // switched off while it wrote): what was read of it is loaded, and the
    // window tells the user so with the number of whole records read. A
    // reader says it once per read of the file.
    virtual void fileEndsEarly(const std::string& path, std::int64_t recordsRead) = 0;

    // Records of the file at path hold what no console writes (a position
    // that is no number or lies off the Earth, a negative dose on the file's
    // channels, a time past 23:59:59): a failing card or a broken copy. They
    // were left out of everything read, and the window tells the user how
    // many. A reader says it once per read of the file.
    virtual void damagedRecordsLeftOut(const std::string& path, std::int64_t count) = 0;
};
