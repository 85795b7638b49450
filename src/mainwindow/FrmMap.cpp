#include "FrmMap.h"

#include "ColorScaleViewer.h"
#include "ColorSwatch.h"
#include "FrmInput.h"
#include "MapPictureBox.h"
#include "SaveRecoveryNotice.h"
#include "model/display/DrawingSettings.h"
#include "model/files/FileFormats.h"
#include "model/display/MapCanvas.h"

#include <QAction>
#include <QCloseEvent>
#include <QEvent>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTreeWidget>

#ifndef FIELDORA_VERSION_MAJOR
#define FIELDORA_VERSION_MAJOR 0
#define FIELDORA_VERSION_MINOR 0
#define FIELDORA_VERSION_PATCH 0
#endif

FrmMap& frmMap()
{
    return FrmMap::instance();
}

QString FrmMap::plainTitle()
{
    return QStringLiteral("%1 %2.%3.%4")
        .arg(QLatin1String(ProductName))
        .arg(FIELDORA_VERSION_MAJOR)
        .arg(FIELDORA_VERSION_MINOR)
        .arg(FIELDORA_VERSION_PATCH);
}

QString FrmMap::versionText()
{
    return QStringLiteral("%1 %2.%3")
        .arg(QLatin1String(ProductName))
        .arg(FIELDORA_VERSION_MAJOR)
        .arg(FIELDORA_VERSION_MINOR);
}

FrmMap::FrmMap() : QMainWindow(nullptr), picture_(DesignedWidth, DesignedHeight)
{
    setObjectName(QStringLiteral("FrmMap"));
    setWindowTitle(QLatin1String(ProductName));
    setWindowIcon(QIcon(QStringLiteral(":/icons/program/fieldora.png")));
    g_bound = std::make_shared<BoundingBox>();

    form_ = new QWidget(this);
    form_->setObjectName(QStringLiteral("form"));
    // The layout in twips is drawn for the 8-point font of the design.
    QFont designFont = form_->font();
    designFont.setPointSize(8);
    form_->setFont(designFont);
    setCentralWidget(form_);

    buildMenus();
    buildToolbar();
    buildMapArea();
    buildReplayRow();
    buildRightPanel();
    connectCommands();

    setMapCanvas(&picture_);
    setMapState(this);

    form_->installEventFilter(this);
    resizeToDesignedSize();
}

FrmMap::~FrmMap()
{
    // From here on the window is gone for whoever asks, its children too.
    if (exists() && &instance() == this)
        release();
    defaultScaleChanged_.disconnect();
    picture_.setRefreshHandler({});
    if (g_mapCanvas.holds(&picture_))
        setMapCanvas(nullptr);
    if (&mapState() == this)
        setMapState(nullptr);
    uninstallSaveRecoveryNotice();
    // The map widget shows picture_, which goes before the children do.
    delete map;
    map = nullptr;
}

void FrmMap::resizeToDesignedSize()
{
    resize(DesignedWidth, DesignedHeight + menuBar()->sizeHint().height());
    layout()->activate();
    QSize missing = QSize(DesignedWidth, DesignedHeight) - form_->size();
    if (!missing.isNull())
        resize(size() + missing);
}

QAction* FrmMap::button(const QString& key) const
{
    for (QAction* b : toolbarButtons)
        if (buttonKey(b) == key)
            return b;
    return nullptr;
}

QString FrmMap::buttonKey(const QAction* button)
{
    return button ? button->data().toString() : QString();
}

QString FrmMap::statusPanel(int panel) const
{
    auto labels = StatusBar1->findChildren<QLabel*>(QStringLiteral("panel%1").arg(panel));
    return labels.isEmpty() ? QString() : labels.front()->text();
}

void FrmMap::setStatusPanel(int panel, const QString& text)
{
    auto labels = StatusBar1->findChildren<QLabel*>(QStringLiteral("panel%1").arg(panel));
    if (!labels.isEmpty())
        labels.front()->setText(text);
}

// ---- ReaderHost ---------------------------------------------------------------

bool FrmMap::fileListEmpty()
{
    return fileFormats::g_fileCount == 0;
}

std::string FrmMap::showInput(const std::string& prompt, const std::string& title, const std::string& defaultText,
                              bool numeric)
{
    QString answer = frmInput::instance().showInput(QString::fromStdString(prompt), this,
                                                    QString::fromStdString(title.empty() ? ProductName : title),
                                                    QString::fromStdString(defaultText), numeric, false);
    inputResult = answer.toStdString();
    return inputResult;
}

void FrmMap::setDrawAllCaption(const std::string& caption)
{
    mnuEditDrawAll->setText(QString::fromStdString(caption));
}

// ---- MapState -----------------------------------------------------------------

bool FrmMap::alarmMapOn()
{
    return mnuAlarmsPaint->isChecked();
}

bool FrmMap::dateMapOn()
{
    return mnuColorDateMap->isChecked();
}

bool FrmMap::errorMapOn()
{
    return mnuColorErrorMap->isChecked();
}

bool FrmMap::colorScaleShown()
{
    // Shown in the legend frame, whether or not the window is on the screen yet.
    return !ColorClass->isHidden();
}

bool FrmMap::graduatedByLitresPerHectare()
{
    return mnuEditGraduatedByLtsHect->isChecked();
}

long FrmMap::errorColor()
{
    return ShapeError->fillColor();
}

// ---- Window events ------------------------------------------------------------

void FrmMap::closeEvent(QCloseEvent* event)
{
    Form_Unload();
    event->accept();
}

void FrmMap::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // A window restored from the task bar may come back at its old size, which
    // raises no resize: place the controls and show the whole extent again.
    if (event->type() == QEvent::WindowStateChange && !isMinimized() &&
        (static_cast<QWindowStateChangeEvent*>(event)->oldState() & Qt::WindowMinimized))
        Form_Resize();
}

bool FrmMap::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == form_ && event->type() == QEvent::Resize) {
        // Showing the window delivers the size it was laid out and drawn at
        // while hidden (a job on the command line is drawn before the first
        // show): that is no change of size, and the map stays as drawn.
        if (form_->size() != arrangedFormSize_)
            Form_Resize();
    } else if (event->type() == QEvent::MouseButtonRelease &&
               static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // The caption lies inside the error box: a click on it is its own.
        if (watched == lblError) {
            lblError_Click();
            return true;
        }
        if (watched == PicError)
            PicError_Click();
    } else if (event->type() == QEvent::MouseButtonRelease && watched == fileList->viewport()) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        fileList_MouseUp(MapPictureBox::buttonCode(mouse->button()), MapPictureBox::shiftCode(mouse->modifiers()),
                         float(mouse->position().x()), float(mouse->position().y()));
    } else if (event->type() == QEvent::MouseButtonDblClick && watched == DataList->viewport()) {
        DataList_DblClick();
        return true;
    } else if (event->type() == QEvent::Resize && watched == DataList->viewport()) {
        // A scroll bar coming or going changes the room the values have.
        fitSummaryColumns();
    }
    return QMainWindow::eventFilter(watched, event);
}
