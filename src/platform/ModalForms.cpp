/*
 * Runs modal dialogs through one replaceable service, a plain pointer that gives way to a built-in
 * static one while it is null.
 */
#include "ModalForms.h"

#include <QDialog>
#include <QGuiApplication>
#include <stdexcept>

namespace {
// Not owned, so an installed service must be uninstalled before it is destroyed.
ModalForms* g_forms = nullptr;
} // namespace

int QtModalForms::runModal(QDialog& dialog)
{
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        throw std::logic_error("modal dialog run without a driver on the offscreen platform: " +
                               QString::fromLatin1(dialog.metaObject()->className()).toStdString() + " \"" +
                               dialog.windowTitle().toStdString() + "\"");
    return dialog.exec();
}

ModalForms& modalForms()
{
    static QtModalForms qt;
    return g_forms ? *g_forms : qt;
}

void setModalForms(ModalForms* forms)
{
    g_forms = forms;
}
