#pragma once

#include "platform/SingleInstance.h"

#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class NorthGlyphView;

// The print options: the page's title, its description, the two logos, the
// frame and the north arrow with its glyph. Loaded when shown, filled from
// the print settings, and unloaded when it closes, so a cancelled edit leaves
// nothing behind. The preview's options button opens it.
class FrmPrintCfg : public QDialog, public SingleInstance<FrmPrintCfg> {
    Q_OBJECT

public:
    // Shows the dialog modal over owner and unloads it once it has closed.
    static void showOptions(QWidget* owner);

    // The code shown for an empty glyph.
    static constexpr unsigned EmptyGlyphCode = 172;

    void Form_Load();
    void cmdNorthMas_Click();
    void cmdNorthMenos_Click();
    void cmdAccept_Click();
    void CmdCancel_Click();
    void setCaptions();

    // The glyph txtNorth shows, one character.
    QString northText() const { return northText_; }
    void setNorthText(const QString& text);

    QLabel* lblTitle;
    QLineEdit* txtTitle;
    QLabel* lblInfo;
    QPlainTextEdit* txtDescription;
    QLabel* Label1;
    QPushButton* cmdNorthMenos;
    NorthGlyphView* txtNorth;
    QPushButton* cmdNorthMas;
    QCheckBox* chkLogo1;
    QCheckBox* chkLogo2;
    QCheckBox* chkBorder;
    QCheckBox* chkNorth;
    QPushButton* cmdAccept;
    QPushButton* CmdCancel;

private:
    friend class SingleInstance<FrmPrintCfg>;
    static void created(FrmPrintCfg& form) { form.Form_Load(); }
    FrmPrintCfg();
    unsigned shownCode() const;

    QString northText_;
};
