#pragma once

#include "platform/SingleInstance.h"

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class NumberFilter;

// The prompt of the whole program: asks for one text or number, modal over the
// window that asks.
//
// The small forms of the main window (frmInput, frmProgress, frmAbout) follow
// one pattern: a single global instance, created on first use by
// `instance()`; `isLoaded()` asks whether it exists without creating it and
// `unload()` destroys it, so that the next `instance()` starts from the
// designed form. The prompt stays loaded between questions, because its answer
// is read after it closes: every showInput puts the form back in its designed
// state first, so nothing of an earlier question carries over.
//
// The answer is the result of showInput and stays in `inputResult` until the
// next question; "" means cancelled (an accepted empty box reads the same).
class frmInput : public QDialog, public SingleInstance<frmInput> {
    Q_OBJECT

public:
    // Shows the prompt modal over ownerform (none: a window of its own) and
    // returns the answer once it closes. In numeric mode the one-line box takes
    // only digits, typed or pasted; what the default already holds stays
    // editable. A refused character shows a short hint below the box, in the
    // window's language, that only whole numbers go there; after a refused
    // decimal mark the digits typed in its place are refused too, so that
    // "12,5" answers 12, never 125. The multi-line box
    // takes Enter as a new line, so only the Accept button answers there.
    QString showInput(const QString& prompt, QWidget* ownerform, const QString& title, const QString& defaultText,
                      bool numeric, bool multiline);
    // A numeric single-line showInput for a number that may have decimals:
    // the box also takes the decimal marks such a number is read with
    // (Vb::tryParseTypedNumber: ".", "," and the user locale's), and its hint
    // names them.
    QString showNumberInput(const QString& prompt, QWidget* ownerform, const QString& title,
                            const QString& defaultText);

    bool numeric() const { return numeric_; }

    // Esc, the Cancel button and closing the window by its frame all cancel.
    void reject() override;

    QString inputResult;

    QLabel* lblTitle;
    QLineEdit* txt;
    QPlainTextEdit* txtM;
    QPushButton* cmdAccept;
    QPushButton* cmdCancel;
    // The hint below the box when it refuses a character: shown for a few
    // seconds, gone with the prompt. Its text stays until the next prompt,
    // empty while nothing was refused.
    QLabel* lblHint;

private:
    friend class SingleInstance<frmInput>;
    frmInput();
    QString ask(const QString& prompt, QWidget* ownerform, const QString& title, const QString& defaultText,
                bool numeric, bool multiline);
    void setCaptions();
    void cmdAccept_Click();
    void showRefusedHint();
    void hideRefusedHint();

    bool numeric_ = false;
    int hintText_ = 0;
    NumberFilter* filter_;
    QTimer* hintTimer_;
};
