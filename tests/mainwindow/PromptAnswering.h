#pragma once

#include "mainwindow/FrmInput.h"
#include "support/ScriptedModalForms.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <optional>

// For fixtures whose commands ask through the prompt: answers the next prompt
// with text, or cancels it when text is nothing, and keeps what it showed.
class PromptAnswering {
protected:
    void answerPromptThrough(ScriptedModalForms& forms, std::optional<QString> text)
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

    QString promptText, promptTitle, promptDefault;
    bool promptNumeric = false;
};
