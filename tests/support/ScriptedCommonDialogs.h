/*
 * Answers an application's dialog requests from a queue that the test fills beforehand, so nothing
 * is shown and nothing waits for a user. The expect methods append steps; each overridden dialog
 * method records its request in calls, takes the front step through next() and turns it into a
 * result. Construction makes the object the current dialogs and destruction takes it out again, so
 * a step has to be queued before the tested code opens its dialog. Steps still queued at
 * destruction count as failures.
 */
#pragma once

#include "platform/CommonDialogs.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <deque>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

// Common dialogs for tests: each expected dialog is scripted with its answer,
// in order; the requests are recorded. A dialog nobody scripted, or another
// kind of dialog than the next one scripted, fails the test and is cancelled.
// Installed for the life of the object.
class ScriptedCommonDialogs : public CommonDialogs {
public:
    enum class Kind { OpenFile, OpenFiles, SaveFile, Color, PrinterSetup, Print };

    struct Call {
        Kind kind;
        FileDialogRequest file;   // the file dialogs' request
        ColorDialogRequest color; // the colour dialog's request
    };

    ScriptedCommonDialogs() { setCommonDialogs(this); }
    ~ScriptedCommonDialogs() override
    {
        // Unset first, so that no later dialog reaches an object that is going away. ADD_FAILURE
        // records the failure and goes on, so every leftover step is named.
        setCommonDialogs(nullptr);
        for (const auto& left : script_)
            ADD_FAILURE() << "scripted dialog never shown: " << kindName(left.kind);
    }
    ScriptedCommonDialogs(const ScriptedCommonDialogs&) = delete;
    ScriptedCommonDialogs& operator=(const ScriptedCommonDialogs&) = delete;

    void expectOpenFile(const QString& path, int filterIndex = 1) { pushFile(Kind::OpenFile, {path}, filterIndex); }
    void expectOpenFiles(const QStringList& paths, int filterIndex = 1)
    {
        pushFile(Kind::OpenFiles, paths, filterIndex);
    }
    void expectSaveFile(const QString& path, int filterIndex = 1) { pushFile(Kind::SaveFile, {path}, filterIndex); }
    void expectColor(const QColor& color)
    {
        Step step{Kind::Color, false};
        step.color = color;
        script_.push_back(step);
    }
    void expectPrinterSetup() { script_.push_back({Kind::PrinterSetup, false}); }
    void expectPrint() { script_.push_back({Kind::Print, false}); }
    // The user cancels a dialog of this kind.
    void expectCancel(Kind kind) { script_.push_back({kind, true}); }

    FileDialogResult openFile(const FileDialogRequest& request) override { return fileAnswer(Kind::OpenFile, request); }
    FileDialogResult openFiles(const FileDialogRequest& request) override
    {
        return fileAnswer(Kind::OpenFiles, request);
    }
    FileDialogResult saveFile(const FileDialogRequest& request) override { return fileAnswer(Kind::SaveFile, request); }

    ColorDialogResult chooseColor(const ColorDialogRequest& request) override
    {
        // Recorded before the script is consulted, so calls also holds the dialogs that nobody
        // scripted or that came out of turn.
        calls.push_back({Kind::Color, {}, request});
        ColorDialogResult result;
        if (auto step = next(Kind::Color); step && !step->cancelled) {
            result.cancelled = false;
            result.color = step->color;
        }
        return result;
    }

    PrintDialogResult printerSetup(QPrinter&, QWidget*) override { return printAnswer(Kind::PrinterSetup); }
    PrintDialogResult print(QPrinter&, QWidget*) override { return printAnswer(Kind::Print); }

    static const char* kindName(Kind kind)
    {
        switch (kind) {
        case Kind::OpenFile: return "open file";
        case Kind::OpenFiles: return "open files";
        case Kind::SaveFile: return "save file";
        case Kind::Color: return "colour";
        case Kind::PrinterSetup: return "printer set-up";
        case Kind::Print: return "print";
        }
        return "?";
    }

    std::vector<Call> calls;

private:
    struct Step {
        // Lets a step be pushed as {kind, cancelled}; the answer's fields keep their defaults
        // until a caller fills them.
        Step(Kind k, bool c) : kind(k), cancelled(c) {}
        Kind kind;
        bool cancelled;
        QStringList files;
        int filterIndex = 1;
        QColor color;
    };

    void pushFile(Kind kind, const QStringList& files, int filterIndex)
    {
        Step step{kind, false};
        step.files = files;
        step.filterIndex = filterIndex;
        script_.push_back(step);
    }

    std::optional<Step> next(Kind kind)
    {
        if (script_.empty()) {
            ADD_FAILURE() << "unscripted " << kindName(kind) << " dialog";
            return std::nullopt;
        }
        Step step = script_.front();
        // A step of the wrong kind is used up as well. With Color then Print scripted, a print
        // dialog fails against Color and is cancelled; a second print dialog then matches Print.
        script_.pop_front();
        if (step.kind != kind) {
            ADD_FAILURE() << "expected a " << kindName(step.kind) << " dialog, shown a " << kindName(kind);
            return std::nullopt;
        }
        return step;
    }

    FileDialogResult fileAnswer(Kind kind, const FileDialogRequest& request)
    {
        calls.push_back({kind, request, {}});
        FileDialogResult result;
        // A step with an empty file list leaves the result as built, like a cancel and without a
        // failure, because first() needs an entry.
        if (auto step = next(kind); step && !step->cancelled && !step->files.isEmpty()) {
            result.cancelled = false;
            result.fileNames = step->files;
            // With a.txt and b.txt scripted, fileNames holds both and fileName is a.txt.
            result.fileName = step->files.first();
            result.filterIndex = step->filterIndex;
        }
        return result;
    }

    PrintDialogResult printAnswer(Kind kind)
    {
        calls.push_back({kind, {}, {}});
        // Returned as built unless an uncancelled step of this kind was next. The printer is not
        // touched, so its settings stay as the caller made them.
        PrintDialogResult result;
        if (auto step = next(kind); step && !step->cancelled)
            result.cancelled = false;
        return result;
    }

    std::deque<Step> script_;
};
