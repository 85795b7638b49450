#pragma once

// The one instance of a form, as the program's forms keep it: created on first
// use by instance(); isLoaded() asks whether it exists without creating it,
// and unload() destroys it, so that the next instance() starts from the
// designed form. A form that closes itself (deleteLater, a parent going) is
// unloaded as well.
//
//     class frmX : public QDialog, public SingleInstance<frmX> {
//         ...
//     private:
//         friend class SingleInstance<frmX>;
//         frmX();
//     };
//
// A form that must be set up once made declares a private static
// created(frmX&); one that must do more when unloaded hides unload() and
// takes the instance with release().

#include <QPointer>

template <class Form>
class SingleInstance {
public:
    static Form& instance()
    {
        if (!form_) {
            form_ = new Form;
            Form::created(*form_);
        }
        return *form_;
    }
    static bool isLoaded() { return !form_.isNull(); }
    static void unload() { delete form_.data(); }

protected:
    static void created(Form&) {}
    // The instance, no longer the form's one instance; nullptr when none.
    static Form* release()
    {
        Form* form = form_.data();
        form_ = nullptr;
        return form;
    }

private:
    static inline QPointer<Form> form_;
};
