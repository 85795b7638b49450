/*
 * Passes text and images to Qt's application clipboard, behind an interface whose implementation
 * can be swapped at run time.
 */
#include "Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {
Clipboard* g_clipboard = nullptr;
} // namespace

void QtClipboard::setText(const QString& text)
{
    QGuiApplication::clipboard()->setText(text);
}

QString QtClipboard::text()
{
    return QGuiApplication::clipboard()->text();
}

void QtClipboard::setImage(const QImage& image)
{
    QGuiApplication::clipboard()->setImage(image);
}

QImage QtClipboard::image()
{
    return QGuiApplication::clipboard()->image();
}

void QtClipboard::clear()
{
    QGuiApplication::clipboard()->clear();
}

Clipboard& clipboard()
{
    static QtClipboard qt;
    // The installed pointer is looked up on each call and never deleted here, so its object must
    // outlive its installation.
    return g_clipboard ? *g_clipboard : qt;
}

void setClipboard(Clipboard* board)
{
    g_clipboard = board;
}
