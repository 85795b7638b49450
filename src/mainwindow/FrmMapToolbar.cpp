// The toolbar: its buttons run the menu commands and the zoom steps, and its
// four tool buttons choose what the mouse does on the map. The pressed tool
// button is the only record of the tool in use.

#include "FrmMap.h"

#include "MapImageList.h"
#include "MapPictureBox.h"

#include <QAction>
#include <QFrame>
#include <QMenu>

namespace {

const char* const ToolKeys[] = {"ruler", "ZoomSelect", "info", "prescDosis"};

} // namespace

void FrmMap::setCrosshairCursor()
{
    map->setCursor(QCursor(MapImageList::picture(QStringLiteral("crosshair")), 8, 8));
}

void FrmMap::Toolbar1_ButtonClick(QAction* clicked)
{
    const QString key = buttonKey(clicked);
    auto pressed = [this](const char* k) {
        QAction* b = button(QLatin1String(k));
        return b && b->isChecked();
    };
    // A tool button pressed releases the other three.
    auto releaseOthers = [this, &key] {
        for (const char* k : ToolKeys)
            if (key != QLatin1String(k))
                if (QAction* b = button(QLatin1String(k)))
                    b->setChecked(false);
    };
    try {
        if (key == QLatin1String("open"))
            mnuFileOpen_Click();
        else if (key == QLatin1String("save"))
            mnuFileSaveas_Click();
        else if (key == QLatin1String("export"))
            mnuFileExport_Click();
        else if (key == QLatin1String("copy"))
            mnuEditCopy_Click();
        else if (key == QLatin1String("preview"))
            mnuFilePrev_Click();
        else if (key == QLatin1String("print"))
            mnuFilePrint_Click();
        else if (key == QLatin1String("ZoomUno"))
            ZoomUno();
        else if (key == QLatin1String("ZoomIn"))
            zoomIn();
        else if (key == QLatin1String("ZoomOut"))
            zoomOut();
        else if (key == QLatin1String("ruler") || key == QLatin1String("ZoomSelect") || key == QLatin1String("info") ||
                 key == QLatin1String("prescDosis"))
            releaseOthers();
        else if (key == QLatin1String("trocha"))
            mnuEditTrocha_Click();
        else if (key == QLatin1String("alarms"))
            mnuAlarmsPaint_Click();
        else if (key == QLatin1String("lote"))
            mnuEditNewLote_Click();

        if (pressed("ruler"))
            setCrosshairCursor(); // NOLINT(bugprone-branch-clone): the first pressed tool gives the cursor
        else if (pressed("ZoomSelect"))
            map->setCursor(QCursor(MapImageList::picture(QStringLiteral("ZoomSelect")), 0, 0));
        else if (pressed("info") || pressed("prescDosis"))
            setCrosshairCursor();
        else
            map->setCursor(Qt::ArrowCursor);
        picInfo->hide();
    } catch (...) {
    }
}

void FrmMap::Toolbar1_ButtonDropDown(QAction* clicked)
{
    if (buttonKey(clicked) != QLatin1String("alarms"))
        return;
    mnuAlarms->setDefaultAction(mnuAlarmsPaint);
    mnuAlarms->popup(QCursor::pos());
}
