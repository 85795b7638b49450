#pragma once

#include "model/display/MessageSink.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class QMessageBox;

// The message box of the running program over QMessageBox, run through the
// modal-forms service. Installed as the model's message sink at start, so the
// model and the windows show their messages the same way.
class QtMessageBox : public MessageSink {
public:
    // owner: the window the boxes stand over; none takes the active window.
    explicit QtMessageBox(QWidget* owner = nullptr);

    MessageAnswer show(const std::string& text, MessageButtons buttons, MessageIcon icon,
                       const std::string& title = "") override;

    // The box show() runs, for a look at it without running it.
    static std::unique_ptr<QMessageBox> buildBox(const std::string& text, MessageButtons buttons, MessageIcon icon,
                                                 const std::string& title, QWidget* parent);

private:
    QPointer<QWidget> owner_;
};
