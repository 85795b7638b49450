#pragma once

#include "platform/Clipboard.h"

// A clipboard for tests that holds one text or one picture, like the real one,
// and counts what was put there. Installed for the life of the object.
class FakeClipboard : public Clipboard {
public:
    FakeClipboard() { setClipboard(this); }
    ~FakeClipboard() override { setClipboard(nullptr); }
    FakeClipboard(const FakeClipboard&) = delete;
    FakeClipboard& operator=(const FakeClipboard&) = delete;

    void setText(const QString& text) override
    {
        heldImage = QImage();
        heldText = text;
        ++textsSet;
    }
    QString text() override { return heldText; }
    void setImage(const QImage& image) override
    {
        heldText.clear();
        heldImage = image;
        ++imagesSet;
    }
    QImage image() override { return heldImage; }
    void clear() override
    {
        heldText.clear();
        heldImage = QImage();
        ++clears;
    }

    QString heldText;
    QImage heldImage;
    int textsSet = 0;
    int imagesSet = 0;
    int clears = 0;
};
