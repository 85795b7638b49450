#pragma once

#include "platform/SingleInstance.h"

#include <QDialog>
#include <QString>
#include <array>
#include <functional>

class QFrame;
class QLabel;
class QPushButton;
class QUrl;

// The about box: the program's name, version and the maker's lines, with the
// web and mail links. A single global instance created on first use
// (`instance()`, `isLoaded()`, `unload()`, as frmInput describes); showAbout
// runs it modal and unloads it when it closes.
class frmAbout : public QDialog, public SingleInstance<frmAbout> {
    Q_OBJECT

public:
    // Shows the box modal over owner (the main window, whose icon it shows) and
    // unloads it once OK, Esc or the window's frame closed it.
    static void showAbout(QWidget* owner);

    // Opens a document, a web address or a "mailto:" address with the user's
    // default program, never through a command line. Answers 1 when the
    // desktop took the request and 0 when it did not; nobody shows a failure.
    long run(const QString& file);

    // How web and mail addresses are handed to the desktop
    // (QDesktopServices::openUrl unless a test puts its own).
    static std::function<bool(const QUrl&)> urlOpener;

    QLabel* Image1;
    QLabel* lblTitle;
    QLabel* lblVersion;
    QLabel* Label1;
    QLabel* lblTel;
    // 0 the developer's web address (hidden), 1 the maker's web address, 2 the
    // maker's e-mail address.
    std::array<QLabel*, 3> LabelLnk;
    QLabel* lblprogramer;
    QLabel* LabelYo;
    QFrame* Shape1;
    std::array<QFrame*, 2> Line1;
    QPushButton* cmdOK;

    int hoverLink() const { return hoverLink_; }
    const QString& linkColor() const { return linkColor_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    friend class SingleInstance<frmAbout>;
    frmAbout();
    void Form_Load();
    void setCaptions();
    void LabelLnk_Click(int index);
    void LabelLnk_MouseMove(int index);
    void Form_MouseMove();
    void paintLinks();

    QString linkColor_;
    int hoverLink_ = -1;
};
