#pragma once

// Does in Qt's print dialog what a user does: chooses the paper and its
// orientation in the printer's properties, names the PDF file, presses the
// button that accepts.

#include <QCoreApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintDialog>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

namespace PrintDialogUser {

// The button that accepts the dialog (Qt's "Print"), nullptr when there is none.
inline QPushButton* acceptButton(QDialog& dialog)
{
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    return buttons ? buttons->button(QDialogButtonBox::Ok) : nullptr;
}

// The properties dialog runs its own loop once its button is pressed; it is
// filled in from that loop as soon as it shows.
inline void fillProperties(QPrintDialog& dialog, QPageSize::PageSizeId paper, QPageLayout::Orientation orientation,
                           bool& done, int attempts = 100)
{
    QMetaObject::invokeMethod(
        &dialog,
        [&dialog, paper, orientation, &done, attempts] {
            QDialog* properties = nullptr;
            for (QDialog* child : dialog.findChildren<QDialog*>())
                if (child->isVisible() && child->findChild<QComboBox*>(QStringLiteral("pageSizeCombo")))
                    properties = child;
            if (!properties) {
                if (attempts > 0)
                    fillProperties(dialog, paper, orientation, done, attempts - 1);
                else
                    ADD_FAILURE() << "the printer's properties never showed";
                return;
            }
            auto* sizes = properties->findChild<QComboBox*>(QStringLiteral("pageSizeCombo"));
            const int index = sizes->findText(QPageSize(paper).name());
            EXPECT_GE(index, 0) << QPageSize(paper).name().toStdString();
            sizes->setCurrentIndex(index);
            const char* button = orientation == QPageLayout::Landscape ? "landscape" : "portrait";
            if (auto* choice = properties->findChild<QRadioButton*>(QLatin1String(button)))
                choice->click();
            else
                ADD_FAILURE() << "no " << button << " button";
            done = true;
            if (QPushButton* ok = acceptButton(*properties))
                ok->click();
            else
                properties->accept();
        },
        Qt::QueuedConnection);
}

// Chooses paper and orientation in the printer's properties and closes them
// with their OK button; the print dialog stays open.
inline void choosePaper(QPrintDialog& dialog, QPageSize::PageSizeId paper, QPageLayout::Orientation orientation)
{
    auto* properties = dialog.findChild<QPushButton*>(QStringLiteral("properties"));
    ASSERT_TRUE(properties);
    bool done = false;
    fillProperties(dialog, paper, orientation, done);
    properties->click();
    EXPECT_TRUE(done) << "the printer's properties were not filled in";
}

// Types the name of the PDF file the page goes to.
inline void namePdfFile(QPrintDialog& dialog, const QString& path)
{
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("filename"));
    ASSERT_TRUE(name);
    name->setText(path);
}

} // namespace PrintDialogUser
