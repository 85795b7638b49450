#pragma once

class QDialog;

// Every modal form of the program is run through this one service, so that
// tests can drive a dialog (fill its fields, press its buttons) instead of
// waiting in its event loop. The program's service runs the dialog's own loop.
class ModalForms {
public:
    virtual ~ModalForms() = default;
    // Shows dialog modal and returns when it is closed, with its result code
    // (QDialog::Accepted, QDialog::Rejected or what the dialog passed to done()).
    virtual int runModal(QDialog& dialog) = 0;
};

// The dialog's own event loop (QDialog::exec). Under the offscreen platform
// nobody could ever close the dialog, so there it throws std::logic_error
// naming the dialog instead of waiting for ever.
class QtModalForms : public ModalForms {
public:
    int runModal(QDialog& dialog) override;
};

// The service in force: the one installed, else a QtModalForms.
ModalForms& modalForms();
// Installs a service (nullptr puts the Qt one back). The caller keeps ownership.
void setModalForms(ModalForms* forms);
