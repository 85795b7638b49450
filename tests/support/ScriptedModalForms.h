#pragma once

#include "platform/ModalForms.h"

#include <QCoreApplication>
#include <QDialog>
#include <QPointer>
#include <QString>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// Runs modal dialogs for tests without a blocking event loop: each expected
// dialog is scripted, in order, with a driver that gets the dialog once it is
// shown (its show handlers have run) and fills it in and presses its buttons
// as a user would. A dialog nobody scripted, or one the driver leaves open,
// fails the test and is rejected. Installed for the life of the object.
class ScriptedModalForms : public ModalForms {
public:
    using Driver = std::function<void(QDialog&)>;

    struct Shown {
        std::string className;
        QString title;
        int result;
    };

    ScriptedModalForms() { setModalForms(this); }
    ~ScriptedModalForms() override
    {
        setModalForms(nullptr);
        for (std::size_t i = 0; i < script_.size(); ++i)
            ADD_FAILURE() << "scripted modal dialog never shown (" << shown.size() + i + 1 << ")";
    }
    ScriptedModalForms(const ScriptedModalForms&) = delete;
    ScriptedModalForms& operator=(const ScriptedModalForms&) = delete;

    // Expects any dialog.
    void expect(Driver driver) { script_.push_back(std::move(driver)); }

    // Expects a dialog of class T (or derived from it); another class fails the test.
    template <class T, class F>
    void expectDialog(F driver)
    {
        script_.push_back([driver = std::move(driver)](QDialog& dialog) mutable {
            T* typed = dynamic_cast<T*>(&dialog);
            if (!typed) {
                ADD_FAILURE() << "expected another kind of dialog, shown a " << dialog.metaObject()->className()
                              << " \"" << dialog.windowTitle().toStdString() << "\"";
                dialog.reject();
                return;
            }
            driver(*typed);
        });
    }

    void expectAccept()
    {
        expect([](QDialog& d) { d.accept(); });
    }
    void expectReject()
    {
        expect([](QDialog& d) { d.reject(); });
    }

    int runModal(QDialog& dialog) override
    {
        Shown record{dialog.metaObject()->className(), dialog.windowTitle(), QDialog::Rejected};
        QPointer<QDialog> guard(&dialog);
        int result = QDialog::Rejected;
        bool finished = false;
        QMetaObject::Connection done = QObject::connect(&dialog, &QDialog::finished, [&](int r) {
            result = r;
            finished = true;
        });
        if (script_.empty()) {
            ADD_FAILURE() << "unscripted modal dialog: " << record.className << " \"" << record.title.toStdString()
                          << "\"";
        } else {
            Driver driver = std::move(script_.front());
            script_.pop_front();
            dialog.setResult(QDialog::Rejected);
            dialog.show();
            QCoreApplication::processEvents();
            if (guard)
                driver(dialog);
            QCoreApplication::processEvents();
            if (guard && !finished && dialog.isVisible())
                ADD_FAILURE() << "the driver left the dialog open: " << record.className;
        }
        if (guard) {
            if (!finished)
                dialog.reject();
            QObject::disconnect(done);
        }
        record.result = result;
        shown.push_back(record);
        return result;
    }

    std::vector<Shown> shown;

private:
    std::deque<Driver> script_;
};
