#pragma once

// The coordinate entry of the field-boundary editor: one latitude and one
// longitude typed as degrees-minutes-seconds, degrees-minutes or decimal
// degrees, the boxes holding absolute values and the sign coming from the
// "+"/"-" boxes. Boxes that hold no number turn light red; the position as it
// will be taken shows below them. Accepting a valid entry leaves it in the
// editor's coordResultLat, coordResultLon and coordResultValid.
//
// Every opening starts from the designed dialog: the instance (`instance()`,
// `isLoaded()`, `unload()`, as frmInput describes) is released when showInput
// returns.

#include "platform/SingleInstance.h"

#include <QDialog>
#include <QString>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class FrmCoord : public QDialog, public SingleInstance<FrmCoord> {
    Q_OBJECT

public:
    // Also from inside its own handlers: the dialog goes once they return.
    static void unload();

    // Light red, the background of a box that holds no number.
    static constexpr long InvalidBoxColor = 12632319;

    // Shows the dialog modal over owner; the dialog is unloaded when it closes.
    void showInput(QWidget* owner);
    // Checks and colours the six boxes and shows the position; valid only when
    // every box holds a number, and lat and lon are set only then. Hidden
    // minutes and seconds boxes are set to "0" first.
    void getPoint(double& lat, double& lon, bool& valid);

    QGroupBox* frameFormat;
    QRadioButton* format1; // degrees-minutes-seconds
    QRadioButton* format2; // degrees-minutes
    QRadioButton* format3; // decimal degrees
    QLabel* LabelLatitud;
    QCheckBox* latSignP;
    QCheckBox* latSignN;
    QLineEdit* txtLatG;
    QLineEdit* txtLatM;
    QLineEdit* txtLatS;
    QLabel* lblLatG;
    QLabel* lblLatM;
    QLabel* lblLatS;
    QLabel* LabelLongitud;
    QCheckBox* longSignP;
    QCheckBox* longSignN;
    QLineEdit* txtLongG;
    QLineEdit* txtLongM;
    QLineEdit* txtLongS;
    QLabel* lblLongG;
    QLabel* lblLongM;
    QLabel* lblLongS;
    QLabel* lblShowLat;
    QLabel* lblShowLong;
    QLabel* lblwarn;
    QPushButton* cmdAcept;
    QPushButton* CmdCancel;

    // A valid entry becomes the editor's answer and closes the dialog; a
    // position off the Earth (a latitude beyond 90 degrees, a longitude beyond
    // 180) is refused with a message and the dialog stays. Cancel, Escape and
    // the close box leave the answer not valid.
    void cmdAcept_Click();

    // The decimal mark the boxes take, and the other one, which a typed or
    // pasted text has replaced by it.
    const QString& decimalSep() const { return decimalSep_; }
    const QString& otherSep() const { return otherSep_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class SingleInstance<FrmCoord>;
    FrmCoord();

    void setCaptions();
    // The typed character when the boxes take it (a digit, either decimal
    // mark, Backspace), 0 when it is swallowed.
    int keyFilter(int key) const;
    void refreshDisplay();
    void format_Click();
    void signBox_Click(QCheckBox* box);
    void txt_Change(QLineEdit* box);
    bool isNumericText(const QString& text, double& value) const;

    QString decimalSep_;
    QString otherSep_;
    bool settingZeros_ = false;
};
