/*
 * Puts text and a picture on the Qt-backed clipboard and reads them back, then checks that
 * clipboard() reaches a fake while one is in scope and a QtClipboard once it is gone.
 */
#include "platform/Clipboard.h"

#include "FakeClipboard.h"
#include "QtPrinting.h"

#include <QColor>
#include <gtest/gtest.h>

TEST(QtClipboard, HoldsTheTextLastPutThere)
{
    QtClipboard board;
    board.setText("Area 12.5 ha\r\nDosis 80 kg/ha\r\n");
    EXPECT_EQ(board.text(), "Area 12.5 ha\r\nDosis 80 kg/ha\r\n");
    board.setText("");
    EXPECT_EQ(board.text(), "");
}

TEST(QtClipboard, PictureReplacesTheText)
{
    QtClipboard board;
    board.setText("resumen");
    QImage map(40, 30, QImage::Format_RGB32);
    map.fill(QColor(0x80, 0x80, 0xFF));
    map.setPixel(3, 4, qRgb(0, 0, 0));
    board.clear();
    board.setImage(map);
    // The clipboard may hand the picture back in another pixel format, so it is converted before
    // single pixels are compared.
    QImage back = board.image().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(back.size(), map.size());
    EXPECT_EQ(back.pixel(3, 4), qRgb(0, 0, 0));
    EXPECT_EQ(back.pixel(10, 10), QColor(0x80, 0x80, 0xFF).rgb());
    EXPECT_EQ(board.text(), "");
}

TEST(Clipboard, FakeServesThroughTheSameAccessor)
{
    {
        FakeClipboard fake;
        clipboard().setText("uno");
        EXPECT_EQ(fake.heldText, "uno");
        EXPECT_EQ(fake.textsSet, 1);
    }
    EXPECT_NE(dynamic_cast<QtClipboard*>(&clipboard()), nullptr);
}
