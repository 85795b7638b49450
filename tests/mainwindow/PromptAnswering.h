#pragma once

#include "mainwindow/FrmInput.h"
#include "support/ScriptedModalForms.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <optional>

// One key pressed and let go on target, carrying text.
inline void pressKey(QWidget* target, int key, const QString& text = {})
{
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &up);
}

// Types text key by key, as a user would: what a box lets through of it is
// what a user gets.
inline void typeKeys(QWidget* target, const QString& text)
{
    for (QChar c : text) {
        int key = c.isLetter() ? Qt::Key_A + (c.toUpper().unicode() - 'A') : c.unicode();
        pressKey(target, key, QString(c));
    }
}

// For fixtures whose commands ask through the prompt: answers the next prompt
// with text, or cancels it when text is nothing, and keeps what it showed.
class PromptAnswering {
protected:
    void answerPromptThrough(ScriptedModalForms& forms, const std::optional<QString>& text)
    {
        forms.expectDialog<frmInput>([this, text](frmInput& f) {
            promptText = f.lblTitle->text();
            promptTitle = f.windowTitle();
            promptDefault = f.txt->text();
            promptNumeric = f.numeric();
            if (text) {
                f.txt->setText(*text);
                f.cmdAccept->click();
            } else {
                f.cmdCancel->click();
            }
        });
    }

    // Answers the next prompt by typing text over its selected default, key
    // by key, and accepting it.
    void typePromptThrough(ScriptedModalForms& forms, const QString& text)
    {
        forms.expectDialog<frmInput>([this, text](frmInput& f) {
            promptDefault = f.txt->text();
            typeKeys(f.txt, text);
            f.cmdAccept->click();
        });
    }

    QString promptText, promptTitle, promptDefault;
    bool promptNumeric = false;
};
