#pragma once

#include <QImage>
#include <QString>

// The system clipboard: the summary as text, the map picture as an image.
class Clipboard {
public:
    virtual ~Clipboard() = default;
    // Replaces what the clipboard holds with text.
    virtual void setText(const QString& text) = 0;
    virtual QString text() = 0;
    // Replaces what the clipboard holds with the picture.
    virtual void setImage(const QImage& image) = 0;
    virtual QImage image() = 0;
    virtual void clear() = 0;
};

// The clipboard of the window system, through QGuiApplication::clipboard().
class QtClipboard : public Clipboard {
public:
    void setText(const QString& text) override;
    QString text() override;
    void setImage(const QImage& image) override;
    QImage image() override;
    void clear() override;
};

// The clipboard in force: the one installed, else the Qt one.
Clipboard& clipboard();
// Installs a clipboard (nullptr puts the Qt one back). The caller keeps ownership.
void setClipboard(Clipboard* board);
