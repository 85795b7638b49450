// The design of the main window: its menus with their designed captions, the
// toolbar, the map with what lies on it, the replay row and the right-hand
// panel, at their designed places. Placing them at the window's size is the
// layout's (FrmMapLayout.cpp).

#include "FrmMap.h"

#include "ColorScaleViewer.h"
#include "ColorSwatch.h"
#include "MapImageList.h"
#include "MapPictureBox.h"
#include "ReplaySlider.h"
#include "platform/ProgramFont.h"

#include <QAction>
#include <QActionGroup>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QSlider>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>

namespace {

// Builds the main window's menus, toolbar, status bar, map overlays, replay row and right-hand
// panel in code, then ties their signals to the FrmMap handlers. The build methods fill the
// window's members with named widgets and actions in their starting state. buildMenus has to run
// before buildToolbar, which hangs the alarm menu on a toolbar button, and connectCommands has to
// come last because it dereferences what the others made. Sizes are partly plain pixels and partly
// twips, which pass through one conversion. The two small helpers here give a menu entry its
// object name along with its caption.
QAction* item(QMenu* menu, const QString& name, const QString& caption, bool checkable = false)
{
    QAction* action = menu->addAction(caption);
    action->setObjectName(name);
    action->setCheckable(checkable);
    return action;
}

// The name goes on the menu and on its menuAction as well, since enabling and showing a submenu is
// done through that action. The top-level menus made straight from the bar carry the name on the
// menu alone.
QMenu* submenu(QMenu* parent, const QString& name, const QString& caption)
{
    QMenu* menu = parent->addMenu(caption);
    menu->setObjectName(name);
    menu->menuAction()->setObjectName(name);
    return menu;
}

// Rounds to the nearest pixel, halves away from zero. If TwipsPerPixel is 15, 2775 twips give 185
// pixels, and 2444 give 162.93 and so 163.
int twipsToPixels(int twips)
{
    // The cast to double comes before the division, so the fraction reaches lround even if the
    // ratio is an integer; otherwise 2444 over 15 would be cut to 162.
    return int(std::lround(double(twips) / FrmMap::TwipsPerPixel));
}

} // namespace

// The four values are rounded one by one, so a right or bottom edge can lie a pixel off the
// rounded sum. With 15 twips to the pixel, left 8 and width 8 become 1 and 1, an edge at 2, while
// 16 twips alone round to 1. The place is relative to the widget's parent.
void FrmMap::applyTwipsGeometry(QWidget* widget, int left, int top, int width, int height)
{
    widget->setGeometry(twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height));
}

// Entries appear in the order of the calls, so moving a line moves the entry. No handler is
// connected yet, so the marks and switches set here run none of them.
void FrmMap::buildMenus()
{
    QMenuBar* bar = menuBar();

    mnuFile = bar->addMenu(QStringLiteral("&Archivo"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    mnuFileOpen = item(mnuFile, QStringLiteral("mnuFileOpen"), QStringLiteral("&Abrir..."));
    mnuFileOpen->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    mnuFileOpenOxa = item(mnuFile, QStringLiteral("mnuFileOpenOxa"), QStringLiteral("&Abrir Orden de trabajo..."));
    mnuFileOpenOxa->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    mnuFileSaveas = item(mnuFile, QStringLiteral("mnuFileSaveas"), QStringLiteral("Guardar como..."));
    // Hidden but still created: active() switches it on and off with the print and export
    // commands, and connectCommands connects it, so the pointer has to be valid.
    mnuFileSaveas->setVisible(false);
    mnuFileExport = item(mnuFile, QStringLiteral("mnuFileExport"), QStringLiteral("Exportar..."));
    mnuFileExportRpt =
        item(mnuFile, QStringLiteral("mnuFileExportRpt"), QStringLiteral("&Exportar archivos RPT a TXT..."));
    mnuFileExportSel = item(mnuFile, QStringLiteral("mnuFileExportSel"), QStringLiteral("Exportar Archivos SKV..."));
    mnuFile->addSeparator();
    mnuFilePrintconf = item(mnuFile, QStringLiteral("mnuFilePrintconf"), QStringLiteral("Configurar Impresora..."));
    mnuFilePrint = item(mnuFile, QStringLiteral("mnuFilePrint"), QStringLiteral("Imprimir..."));
    mnuFilePrint->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    mnuFilePrev = item(mnuFile, QStringLiteral("mnuFilePrev"), QStringLiteral("Previsualizar"));
    mnuFile->addSeparator();
    mnuFilePrescript = item(mnuFile, QStringLiteral("mnuFilePrescript"), QStringLiteral("Crear Prescripción..."));
    mnuFileSavePrescript =
        item(mnuFile, QStringLiteral("mnuFileSavePrescript"), QStringLiteral("Guardar Prescripción"));
    // Belongs to the file menu in spite of its name, so active() switching the edit menu off does
    // not reach it.
    mnuEditNewLote = item(mnuFile, QStringLiteral("mnuEditNewLote"), QStringLiteral("Crear Lote virtual"));
    mnuFile->addSeparator();
    mnuFileExit = item(mnuFile, QStringLiteral("mnuFileExit"), QStringLiteral("Salir"));

    mnuEdit = bar->addMenu(QStringLiteral("&Edición"));
    mnuEdit->setObjectName(QStringLiteral("mnuEdit"));
    mnuEditCopy = item(mnuEdit, QStringLiteral("mnuEditCopy"), QStringLiteral("Copiar Imagen"));
    mnuEditCopy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    mnuEditCopyText = item(mnuEdit, QStringLiteral("mnuEditCopyText"), QStringLiteral("Copiar &datos"));
    mnuEdit->addSeparator();
    mnuEditColor = submenu(mnuEdit, QStringLiteral("mnuEditColor"), QStringLiteral("C&ambiar color"));
    mnuEditColorBack = item(mnuEditColor, QStringLiteral("mnuEditColorBack"), QStringLiteral("&Fondo"));
    mnuEditColorFum = item(mnuEditColor, QStringLiteral("mnuEditColorFum"), QStringLiteral("F&umigado"));
    mnuEditColorNofum = item(mnuEditColor, QStringLiteral("mnuEditColorNofum"), QStringLiteral("&No Fumigado"));
    mnuEditColorText = item(mnuEditColor, QStringLiteral("mnuEditColorText"), QStringLiteral("&Lineas y Texto"));
    mnuEditColorLotes = item(mnuEditColor, QStringLiteral("mnuEditColorLotes"), QStringLiteral("Lotes"));
    mnuEditColorShapes = item(mnuEditColor, QStringLiteral("mnuEditColorShapes"), QStringLiteral("Shapes (SHP)"));
    mnuEditColorAlarms =
        item(mnuEditColor, QStringLiteral("mnuEditColorAlarms"), QStringLiteral("Mapa de Alarmas: Alarma"));
    mnuEditColorNoAlarms =
        item(mnuEditColor, QStringLiteral("mnuEditColorNoAlarms"), QStringLiteral("Mapa de Alarmas: Normal"));
    mnuEditColor->addSeparator();
    mnuEditColorDefect = item(mnuEditColor, QStringLiteral("mnuEditColorDefect"), QStringLiteral("&Por defecto"));
    mnuEditCoord = submenu(mnuEdit, QStringLiteral("mnuEditCoord"), QStringLiteral("Coordenadas"));
    // The three formats are checkable but are put in no action group here, so Qt does not clear
    // one mark when another is set; the code that sets one has to clear the others.
    mnuEditCoordDec = item(mnuEditCoord, QStringLiteral("mnuEditCoordDec"), QStringLiteral("Grados"), true);
    mnuEditCoordGM = item(mnuEditCoord, QStringLiteral("mnuEditCoordGM"), QStringLiteral("Grados-Minutos"), true);
    mnuEditCoordSex =
        item(mnuEditCoord, QStringLiteral("mnuEditCoordSex"), QStringLiteral("Grados-Minutos-Segundos"), true);
    mnuEdit->addSeparator();
    mnuEditDrawAll = item(mnuEdit, QStringLiteral("mnuEditDrawAll"), QStringLiteral("Ver Solo &Fumigado"), true);
    mnuEditDrawAll->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    mnuEditDoted = item(mnuEdit, QStringLiteral("mnuEditDoted"), QStringLiteral("Usar linea de puntos"), true);
    mnuEditDoted->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    mnuEditDrawBorder = item(mnuEdit, QStringLiteral("mnuEditDrawBorder"), QStringLiteral("Ver Bordes"), true);
    mnuEditDrawBorder->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
    mnuEditViewVel = item(mnuEdit, QStringLiteral("mnuEditViewVel"), QStringLiteral("&Ver Velocidad (km/h)"), true);
    mnuEditViewVel->setVisible(false);
    mnuEditGraduated = item(mnuEdit, QStringLiteral("mnuEditGraduated"), QStringLiteral("Escala Graduada"), true);
    mnuEditGraduated->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    mnuEditGraduatedBy = submenu(mnuEdit, QStringLiteral("mnuEditGraduatedBy"), QStringLiteral("Colorear"));
    // Disabling the menu's action greys the whole submenu, so neither unit can be picked until
    // that action is enabled again.
    mnuEditGraduatedBy->menuAction()->setEnabled(false);
    mnuEditGraduatedByLtsHect =
        item(mnuEditGraduatedBy, QStringLiteral("mnuEditGraduatedByLtsHect"), QStringLiteral("litros/hect"), true);
    mnuEditGraduatedByLtsMin =
        item(mnuEditGraduatedBy, QStringLiteral("mnuEditGraduatedByLtsMin"), QStringLiteral("litros/min"), true);
    // Gives the pair its starting choice. setChecked does not emit triggered, so even once
    // connected, a change made this way would not run the click handler.
    mnuEditGraduatedByLtsMin->setChecked(true);
    mnuEdit->addSeparator();
    mnuEditTrocha = item(mnuEdit, QStringLiteral("mnuEditTrocha"), QStringLiteral("Cambiar &Trocha"));
    mnuEditWrk = item(mnuEdit, QStringLiteral("mnuEditWrk"), QStringLiteral("&Editar Resumen"));
    mnuEditWrk->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    // Kept in a member and named, unlike the other separators of this menu, so it can be reached
    // later without searching the menu's actions.
    mnuEditSep = mnuEdit->addSeparator();
    mnuEditSep->setObjectName(QStringLiteral("mnuEditSep"));
    mnuEditFusionar = item(mnuEdit, QStringLiteral("mnuEditFusionar"), QStringLiteral("Fusionar todos los lotes"));

    // The colour-mode menu is shown by the load handler.
    mnuColorScaleSel = bar->addMenu(QStringLiteral("&Canal"));
    mnuColorScaleSel->setObjectName(QStringLiteral("mnuColorScaleSel"));
    // The entry on the bar is the menu's action, so that is what has to be hidden; hiding the
    // QMenu itself would leave the caption standing.
    mnuColorScaleSel->menuAction()->setVisible(false);
    // This one menu serves in two places: as a submenu here and as the drop-down of the toolbar's
    // alarm button. Both show the same action objects, so a mark set in one is seen in the other.
    mnuAlarms = submenu(mnuColorScaleSel, QStringLiteral("mnuAlarms"), QStringLiteral("Mapa de Alarmas"));
    mnuAlarmsPaint = item(mnuAlarms, QStringLiteral("mnuAlarmsPaint"), QStringLiteral("Graficar"), true);
    // Marks the entry as the menu's default; it neither checks nor triggers it.
    mnuAlarms->setDefaultAction(mnuAlarmsPaint);
    mnuAlarms->addSeparator();
    mnuAlarmsAll = item(mnuAlarms, QStringLiteral("mnuAlarmsAll"), QStringLiteral("Todas"));
    mnuAlarmsNone = item(mnuAlarms, QStringLiteral("mnuAlarmsNone"), QStringLiteral("Ninguna"));
    mnuAlarms->addSeparator();
    // First entry of a list whose index is the argument of mnuAlarmsAlarm_Click. connectCommands
    // connects entry 0 alone, so an entry pushed later has to bring its own connection. Being last
    // in the menu, it lets later entries be appended directly below it.
    mnuAlarmsAlarm.push_back(item(mnuAlarms, QStringLiteral("mnuAlarmsAlarm"), QStringLiteral("Alarma"), true));
    mnuColorDateMap = item(mnuColorScaleSel, QStringLiteral("mnuColorDateMap"), QStringLiteral("Mapa de Fechas"), true);
    mnuColorErrorMap =
        item(mnuColorScaleSel, QStringLiteral("mnuColorErrorMap"), QStringLiteral("Mapa de Error"), true);
    mnuColorErrorMapMin =
        item(mnuColorScaleSel, QStringLiteral("mnuColorErrorMapMin"), QStringLiteral("Pintar errores mayores a..."));
    mnuColorScaleSel->addSeparator();
    mnuColorScaleSelTotal =
        item(mnuColorScaleSel, QStringLiteral("mnuColorScaleSelTotal"), QStringLiteral("Total"), true);
    mnuColorScaleSelTotal->setChecked(true);
    // The entry is checked and hidden at once: the mark can still be read with isChecked while the
    // user has nothing to click.
    mnuColorScaleSelTotal->setVisible(false);
    // Works as the alarm list does: index 0 is the designed channel, the index is passed to the
    // click handler, and further channels can be added at the end of the menu.
    mnuColorScaleSelCH.push_back(
        item(mnuColorScaleSel, QStringLiteral("mnuColorScaleSelCH"), QStringLiteral("Canal 1"), true));

    mnuHelp = bar->addMenu(QStringLiteral("A&yuda"));
    mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
    mnuHelpLang = submenu(mnuHelp, QStringLiteral("mnuHelpLang"), QStringLiteral("Idioma"));
    // Hides the language choice as a whole; its three entries are still made and connected, so
    // showing this action is enough to bring them back.
    mnuHelpLang->menuAction()->setVisible(false);
    mnuHelpLangEsp = item(mnuHelpLang, QStringLiteral("mnuHelpLangEsp"), QStringLiteral("Español"), true);
    mnuHelpLangPort = item(mnuHelpLang, QStringLiteral("mnuHelpLangPort"), QStringLiteral("Portugues"), true);
    mnuHelpLangIng = item(mnuHelpLang, QStringLiteral("mnuHelpLangIng"), QStringLiteral("Ingles"), true);
    mnuHelpAbout = item(mnuHelp, QStringLiteral("mnuHelpAbout"), QStringLiteral("Acerca de..."));

    // Not on the menu bar: the file list pops it up.
    mnuFileContext = new QMenu(this);
    // The window is its parent and so deletes it, as no menu bar or other menu holds it.
    mnuFileContext->setObjectName(QStringLiteral("mnuFileContext"));
    mnuFileContextUp = item(mnuFileContext, QStringLiteral("mnuFileContextUp"), QStringLiteral("Subir"));
    mnuFileContextDown = item(mnuFileContext, QStringLiteral("mnuFileContextDown"), QStringLiteral("Bajar"));
    mnuFileContextUpMost =
        item(mnuFileContext, QStringLiteral("mnuFileContextUpMost"), QStringLiteral("Mover primero"));
    mnuFileContextDownMost =
        item(mnuFileContext, QStringLiteral("mnuFileContextDownMost"), QStringLiteral("Mover último"));
    mnuFileContextZoom = item(mnuFileContext, QStringLiteral("mnuFileContextZoom"), QStringLiteral("Zoom"));
    mnuFileContextRemove = item(mnuFileContext, QStringLiteral("mnuFileContextRemove"), QStringLiteral("Descargar"));
}

// Adds one button or separator at the end of the toolbar and records it. The key names the
// command, while the picture key picks the image, and the two may differ, as with ZoomIn and
// ZoomMas. A true tool flag makes a button that stays pressed.
QAction* FrmMap::addToolButton(const QString& key, const QString& pictureKey, const QString& tooltip, bool tool)
{
    QAction* action = nullptr;
    // The key plays no part in the choice. "sep4" with no picture, no tooltip and no tool flag
    // becomes a separator that still has a key, while "alarms" has an empty tooltip but a picture
    // and so becomes a button.
    if (pictureKey.isEmpty() && tooltip.isEmpty() && !tool) {
        action = Toolbar1->addSeparator();
    } else {
        // The tooltip doubles as the action's text, which the icon-only toolbar does not draw.
        action = Toolbar1->addAction(MapImageList::icon(pictureKey), tooltip);
        action->setToolTip(tooltip);
        action->setCheckable(tool);
    }
    // A click handler receives just the action, so the key travels with it as its data.
    action->setData(key);
    // Separators without a key share one name, so a search by that name cannot tell them apart.
    action->setObjectName(key.isEmpty() ? QStringLiteral("separator") : key);
    // Separators are recorded too, so an index here equals the position on the toolbar, and
    // inserting a button shifts the indexes behind it.
    toolbarButtons.push_back(action);
    return action;
}

// Needs form_ and mnuAlarms to exist. Besides the toolbar it builds the status bar with its three
// panels.
void FrmMap::buildToolbar()
{
    Toolbar1 = new QToolBar(form_);
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->setMovable(false);
    Toolbar1->setFloatable(false);
    Toolbar1->setIconSize(QSize(16, 16));
    Toolbar1->setToolButtonStyle(Qt::ToolButtonIconOnly);

    // Has to stay first: active() treats toolbarButtons[0] apart from the rest and leaves it, like
    // the file menu, untouched when its anima argument is set.
    addToolButton(QStringLiteral("open"), QStringLiteral("open"), QStringLiteral("Abrir"), false);
    addToolButton(QStringLiteral("save"), QStringLiteral("save"), QStringLiteral("Guardar"), false);
    addToolButton(QStringLiteral("export"), QStringLiteral("export"), QStringLiteral("Exportar"), false);
    addToolButton(QStringLiteral("copy"), QStringLiteral("copy"), QStringLiteral("Copiar Imagen"), false);
    addToolButton(QString(), QString(), QString(), false);
    addToolButton(QStringLiteral("preview"), QStringLiteral("preview"), QStringLiteral("Previsualizar"), false);
    addToolButton(QStringLiteral("print"), QStringLiteral("print"), QStringLiteral("Imprimir..."), false);
    addToolButton(QString(), QString(), QString(), false);
    addToolButton(QStringLiteral("ZoomSelect"), QStringLiteral("ZoomSelect"), QStringLiteral("Seleccionar"), true);
    addToolButton(QStringLiteral("ZoomIn"), QStringLiteral("ZoomMas"), QStringLiteral("Acercar"), false);
    addToolButton(QStringLiteral("ZoomOut"), QStringLiteral("ZoomMenos"), QStringLiteral("Alejar"), false);
    addToolButton(QStringLiteral("ZoomUno"), QStringLiteral("ZoomUno"), QStringLiteral("Encajar en pantalla"), false);
    addToolButton(QString(), QString(), QString(), false);
    addToolButton(QStringLiteral("ruler"), QStringLiteral("ruler"), QStringLiteral("Medir distancias"), true);
    addToolButton(QStringLiteral("lote"), QStringLiteral("lote"), QStringLiteral("Medir superficies"), false);
    addToolButton(QStringLiteral("sep4"), QString(), QString(), false);
    addToolButton(QStringLiteral("trocha"), QStringLiteral("caudal"), QStringLiteral("Cambiar Trocha"), false);
    addToolButton(QStringLiteral("info"), QStringLiteral("info"),
                  QStringLiteral("Ver información o seleccionar un lote"), true);
    addToolButton(QStringLiteral("prescDosis"), QStringLiteral("dosis"), QStringLiteral("Seleccionar Dosis"), true);
    addToolButton(QString(), QString(), QString(), false);
    // The returned action is needed for the drop-down. The picture key alone keeps this call from
    // producing a separator.
    QAction* alarms = addToolButton(QStringLiteral("alarms"), QStringLiteral("alarm"), QString(), false);
    alarms->setToolTip(QString());
    alarms->setMenu(mnuAlarms);
    // The toolbar makes the button widget itself, so it has to be asked for it, and the cast
    // guards against no button coming back. The popup mode splits the button: its face triggers
    // the alarms action and its arrow opens the menu.
    if (auto* alarmButton = qobject_cast<QToolButton*>(Toolbar1->widgetForAction(alarms)))
        alarmButton->setPopupMode(QToolButton::MenuButtonPopup);

    StatusBar1 = new QStatusBar(form_);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    for (int panel = 1; panel <= 3; ++panel) {
        auto* label = new QLabel(StatusBar1);
        label->setObjectName(QStringLiteral("panel%1").arg(panel));
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        // Panels 1 and 2 keep at least 140 pixels whatever their text; panel 3 has no minimum
        // because its stretch of 1 gives it the remaining width.
        if (panel < 3)
            label->setMinimumWidth(140);
        StatusBar1->addWidget(label, panel == 3 ? 1 : 0);
    }
}

// The labels, arrows and info box are children of the map, so their coordinates count from the
// map's corner, while the map and the scroll bars count from the form's.
void FrmMap::buildMapArea()
{
    map = new MapPictureBox(picture_, form_);
    map->setObjectName(QStringLiteral("map"));
    // The map ends at x 486 and y 438, which leaves two pixels before the scroll bars at 488 and
    // 440. Their lengths, 406 and 478, repeat the map's height and width and have to change with
    // them.
    map->setGeometry(8, 32, 478, 406);
    // The first four numbers are the end points: a bar from x 8 to 80 at height 32, with a mark at
    // either end from 24 to 40. DrawMap reads the same points to burn the scale into the picture,
    // so a change here also shows in copies and prints.
    map->EscalaShow = {8, 32, 80, 32, true, 0, 2};
    map->EscLine1 = {7, 24, 7, 40, true, 0, 1};
    map->EscLine2 = {80, 24, 80, 40, true, 0, 1};
    map->Ruler = {0, 0, 0, 0, false, 0, 1};
    map->vertex.rect = QRect(0, 0, 9, 9);

    LabelEscala = new QLabel(QStringLiteral("0m"), map);
    LabelEscala->setObjectName(QStringLiteral("LabelEscala"));
    // From x 8, 72 pixels wide, the label spans exactly the scale bar, so its centred text sits
    // over the bar's middle. DrawMap works out the same centre: 72 / 2 + 8 = 44.
    LabelEscala->setGeometry(8, 16, 72, 17);
    LabelEscala->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    QFont bold = LabelEscala->font();
    bold.setBold(true);
    LabelEscala->setFont(bold);
    // Lets presses and moves over the label go to the map beneath, so a drag across the scale is
    // not interrupted.
    LabelEscala->setAttribute(Qt::WA_TransparentForMouseEvents);

    // The empty key at index 0 is a filler, so that k runs from 1 to 4 for the keys, the object
    // names and ImgArrow alike. DrawMap loops over the same range.
    const char* arrowKeys[] = {"", "arrowN", "arrowS", "arrowE", "arrowW"};
    for (int k = 1; k <= 4; ++k) {
        auto* arrow = new QLabel(map);
        arrow->setObjectName(QStringLiteral("ImgArrow%1").arg(k));
        QPixmap pixmap = MapImageList::picture(QLatin1String(arrowKeys[k]));
        arrow->setPixmap(pixmap);
        // The label takes the picture's exact size, since DrawMap uses the label's width and
        // height to draw the arrow into the picture.
        arrow->resize(pixmap.size());
        arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Hidden at the start; DrawMap skips a hidden arrow, so visibility also decides what gets
        // into copies and prints.
        arrow->hide();
        ImgArrow[std::size_t(k)] = arrow;
    }
    // Designed places; the map's resize sets the coordinates along the far edges.
    ImgArrow[1]->move(0, 0);
    ImgArrow[2]->move(16, 0);
    ImgArrow[3]->move(0, 8);
    ImgArrow[4]->move(0, 0);

    picInfo = new QFrame(map);
    picInfo->setObjectName(QStringLiteral("picInfo"));
    picInfo->setFrameStyle(QFrame::Box | QFrame::Plain);
    // A plain child widget does not paint its own background, so without this the palette's yellow
    // would not be filled in and the map would show through.
    picInfo->setAutoFillBackground(true);
    QPalette yellow = picInfo->palette();
    yellow.setColor(QPalette::Window, QColor(255, 255, 0));
    picInfo->setPalette(yellow);
    picInfo->setGeometry(0, 0, 120, 40);
    txtInfo = new QLabel(picInfo);
    txtInfo->setObjectName(QStringLiteral("txtInfo"));
    // Gives the label a place but no size. It lies in no layout, so it does not grow with its
    // text; whoever sets the text has to resize the label and the box around it.
    txtInfo->move(4, 4);
    txtInfo->setFont(ProgramFont::font(8));
    // While the box is open, plotAll hides and shows it again after drawing; a hidden box is left
    // alone.
    picInfo->hide();

    lblVelo = new QLabel(QStringLiteral("Vel:"), map);
    lblVelo->setObjectName(QStringLiteral("lblVelo"));
    lblVelo->setGeometry(8, 48, 30, 17);
    lblVelo->hide();
    velo = new QLabel(map);
    velo->setObjectName(QStringLiteral("velo"));
    velo->setGeometry(40, 48, 60, 17);
    velo->hide();

    VScroll1 = new QScrollBar(Qt::Vertical, form_);
    VScroll1->setObjectName(QStringLiteral("VScroll1"));
    VScroll1->setGeometry(488, 32, 17, 406);
    HScroll1 = new QScrollBar(Qt::Horizontal, form_);
    HScroll1->setObjectName(QStringLiteral("HScroll1"));
    HScroll1->setGeometry(8, 440, 478, 17);
    for (QScrollBar* bar : {VScroll1, HScroll1}) {
        // A starting range of two positions. The valueChanged signals are connected later, so
        // these settings do not scroll the map.
        bar->setRange(0, 1);
        bar->setSingleStep(10);
        bar->setPageStep(100);
    }
}

void FrmMap::buildReplayRow()
{
    CmdPlay = new QToolButton(form_);
    CmdPlay->setObjectName(QStringLiteral("CmdPlay"));
    CmdPlay->setGeometry(8, 464, 20, 20);
    CmdStop = new QToolButton(form_);
    CmdStop->setObjectName(QStringLiteral("CmdStop"));
    // Starts at 27 while the play button ends at 28, so the two neighbours overlap by one pixel.
    CmdStop->setGeometry(27, 464, 20, 20);
    for (QToolButton* b : {CmdPlay, CmdStop}) {
        b->setIconSize(QSize(16, 16));
        b->setAutoRaise(false);
    }

    animation = new ReplaySlider(form_);
    animation->setObjectName(QStringLiteral("animation"));
    animation->setGeometry(48, 464, 430, 17);
    animation->setRange(0, 10);

    ViewSpeed = new QGroupBox(form_);
    ViewSpeed->setObjectName(QStringLiteral("ViewSpeed"));
    // Shares the left edge 524 and the width 185 with frameData, so the two form one column;
    // frameData ends at 432 and this box begins 12 pixels lower.
    ViewSpeed->setGeometry(524, 444, 185, 41);
    lblvel = new QLabel(QStringLiteral("Velocidad:"), ViewSpeed);
    lblvel->setObjectName(QStringLiteral("lblvel"));
    lblvel->setGeometry(6, 13, 62, 17);
    lblSpeedFast = new QLabel(QStringLiteral("+"), ViewSpeed);
    lblSpeedFast->setObjectName(QStringLiteral("lblSpeedFast"));
    lblSpeedFast->setGeometry(68, 13, 10, 17);
    Speed = new QSlider(Qt::Horizontal, ViewSpeed);
    Speed->setObjectName(QStringLiteral("Speed"));
    Speed->setGeometry(78, 12, 92, 20);
    // The value rises from left to right, from the "+" label to the "-" label, so a smaller value
    // means a faster replay. The starting 12 of 1000 therefore lies close to the fast end.
    Speed->setRange(1, 1000);
    Speed->setValue(12);
    Speed->setPageStep(50);
    lblSpeedSlow = new QLabel(QStringLiteral("-"), ViewSpeed);
    lblSpeedSlow->setObjectName(QStringLiteral("lblSpeedSlow"));
    lblSpeedSlow->setGeometry(172, 13, 10, 17);
}

// Apart from frameData itself, the places are in twips, relative to their own parents. Creation
// order matters too: siblings made later lie on top, which is what puts the legend frame above
// DataList.
void FrmMap::buildRightPanel()
{
    frameData = new QWidget(form_);
    frameData->setObjectName(QStringLiteral("frameData"));
    frameData->setGeometry(524, 32, 185, 400);

    fileList = new QTreeWidget(frameData);
    fileList->setObjectName(QStringLiteral("fileList"));
    fileList->setColumnCount(1);
    fileList->setHeaderHidden(true);
    fileList->setRootIsDecorated(false);
    fileList->setIconSize(QSize(16, 16));
    fileList->setSelectionMode(QAbstractItemView::SingleSelection);
    // With stretching on, the header would fit its last column to the view and override the width
    // set next. With it off, the column keeps 4762 twips in a list 2775 wide, and long names are
    // reached by scrolling sideways.
    fileList->header()->setStretchLastSection(false);
    fileList->setColumnWidth(0, twipsToPixels(4762));
    applyTwipsGeometry(fileList, 0, 0, 2775, 2775);

    DataList = new QTreeWidget(frameData);
    DataList->setObjectName(QStringLiteral("DataList"));
    DataList->setColumnCount(2);
    DataList->setHeaderHidden(true);
    DataList->setRootIsDecorated(false);
    DataList->header()->setStretchLastSection(false);
    // Both columns together take 2444 + 2328 = 4772 twips, again more than the list's 2775, so
    // this list scrolls sideways as well.
    DataList->setColumnWidth(0, twipsToPixels(2444));
    DataList->setColumnWidth(1, twipsToPixels(2328));
    // dataListTop_ is in twips like the numbers beside it and has to hold its value before this
    // method runs.
    applyTwipsGeometry(DataList, 0, dataListTop_, 2775, 1500);

    Referencia = new QGroupBox(QStringLiteral("Referencias"), frameData);
    Referencia->setObjectName(QStringLiteral("Referencia"));
    // The frame stands over the summary list when the window is short.
    Referencia->setAutoFillBackground(true);

    PicError = new QWidget(Referencia);
    PicError->setObjectName(QStringLiteral("PicError"));
    ShapeError = new ColorSwatch(PicError, 255);
    ShapeError->setObjectName(QStringLiteral("ShapeError"));
    // Counted from PicError's corner: the swatch ends at 120 + 255 = 375 twips and its caption
    // starts at 480, which leaves a gap of 105.
    applyTwipsGeometry(ShapeError, 120, 120, 255, 255);
    lblError = new QLabel(QStringLiteral("Errores > 1%"), PicError);
    lblError->setObjectName(QStringLiteral("lblError"));
    applyTwipsGeometry(lblError, 480, 120, 1935, 255);
    // This row and ColorClass start hidden while the three swatches below do not, so the window
    // opens with the simple legend.
    PicError->hide();

    ColorClass = new ColorScaleViewer(Referencia);
    ColorClass->setObjectName(QStringLiteral("ColorClass"));
    ColorClass->hide();

    Ref1 = new ColorSwatch(Referencia, 0xFF8080);
    Ref1->setObjectName(QStringLiteral("Ref1"));
    Ref2 = new ColorSwatch(Referencia, 0xFFFFFF);
    Ref2->setObjectName(QStringLiteral("Ref2"));
    Ref3 = new ColorSwatch(Referencia, 0x40FF00);
    Ref3->setObjectName(QStringLiteral("Ref3"));
    LabelRef1 = new QLabel(QStringLiteral("Fumigado"), Referencia);
    LabelRef1->setObjectName(QStringLiteral("LabelRef1"));
    LabelRef2 = new QLabel(QStringLiteral("Fondo"), Referencia);
    LabelRef2->setObjectName(QStringLiteral("LabelRef2"));
    labelRef3 = new QLabel(QStringLiteral("No fumigado"), Referencia);
    labelRef3->setObjectName(QStringLiteral("labelRef3"));
    // Comes last because the legend's widgets have to exist before they can be placed.
    placeLegendContents();
}

// Meant to run once: the lambdas cannot be recognised as duplicates, so a second call would
// connect them again and a single click would run its handler twice. Running after the build
// methods also keeps their initial values from setting off handlers.
void FrmMap::connectCommands()
{
    // Drops the checked argument of triggered. Qt flips a checkable action before emitting it, so
    // a handler finds the new state in isChecked. Marks set by code, as plotPreview does when it
    // puts them back, do not come through here.
    auto on = [this](QAction* action, void (FrmMap::*handler)()) {
        // The handler pointer is captured by value because the parameter is gone once on()
        // returns; passing this as context ends the connection with the window.
        connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    };
    on(mnuFileOpen, &FrmMap::mnuFileOpen_Click);
    on(mnuFileOpenOxa, &FrmMap::mnuFileOpenOxa_Click);
    on(mnuFileSaveas, &FrmMap::mnuFileSaveas_Click);
    on(mnuFileExport, &FrmMap::mnuFileExport_Click);
    on(mnuFileExportRpt, &FrmMap::mnuFileExportRpt_Click);
    on(mnuFileExportSel, &FrmMap::mnuFileExportSel_Click);
    on(mnuFilePrintconf, &FrmMap::mnuFilePrintconf_Click);
    on(mnuFilePrint, &FrmMap::mnuFilePrint_Click);
    on(mnuFilePrev, &FrmMap::mnuFilePrev_Click);
    on(mnuFilePrescript, &FrmMap::mnuFilePrescript_Click);
    on(mnuFileSavePrescript, &FrmMap::mnuFileSavePrescript_Click);
    on(mnuEditNewLote, &FrmMap::mnuEditNewLote_Click);
    on(mnuFileExit, &FrmMap::mnuFileExit_Click);

    on(mnuEditCopy, &FrmMap::mnuEditCopy_Click);
    on(mnuEditCopyText, &FrmMap::mnuEditCopyText_Click);
    on(mnuEditColorBack, &FrmMap::mnuEditColorBack_Click);
    on(mnuEditColorFum, &FrmMap::mnuEditColorFum_Click);
    on(mnuEditColorNofum, &FrmMap::mnuEditColorNofum_Click);
    on(mnuEditColorText, &FrmMap::mnuEditColorText_Click);
    on(mnuEditColorLotes, &FrmMap::mnuEditColorLotes_Click);
    on(mnuEditColorShapes, &FrmMap::mnuEditColorShapes_Click);
    on(mnuEditColorAlarms, &FrmMap::mnuEditColorAlarms_Click);
    on(mnuEditColorNoAlarms, &FrmMap::mnuEditColorNoAlarms_Click);
    on(mnuEditColorDefect, &FrmMap::mnuEditColorDefect_Click);
    on(mnuEditCoordDec, &FrmMap::mnuEditCoordDec_Click);
    on(mnuEditCoordSex, &FrmMap::mnuEditCoordSex_Click);
    on(mnuEditCoordGM, &FrmMap::mnuEditCoordGM_Click);
    on(mnuEditDrawAll, &FrmMap::mnuEditDrawAll_Click);
    on(mnuEditDoted, &FrmMap::mnuEditDoted_Click);
    on(mnuEditDrawBorder, &FrmMap::mnuEditDrawBorder_Click);
    on(mnuEditViewVel, &FrmMap::mnuEditViewVel_Click);
    on(mnuEditGraduated, &FrmMap::mnuEditGraduated_Click);
    on(mnuEditGraduatedByLtsHect, &FrmMap::mnuEditGraduatedByLtsHect_Click);
    on(mnuEditGraduatedByLtsMin, &FrmMap::mnuEditGraduatedByLtsMin_Click);
    on(mnuEditTrocha, &FrmMap::mnuEditTrocha_Click);
    on(mnuEditWrk, &FrmMap::mnuEditWrk_Click);
    on(mnuEditFusionar, &FrmMap::mnuEditFusionar_Click);

    on(mnuAlarmsPaint, &FrmMap::mnuAlarmsPaint_Click);
    on(mnuAlarmsAll, &FrmMap::mnuAlarmsAll_Click);
    on(mnuAlarmsNone, &FrmMap::mnuAlarmsNone_Click);
    // Reads entry 0 without a bounds check, so buildMenus must have filled the list. The index is
    // fixed in the lambda because triggered does not carry it.
    connect(mnuAlarmsAlarm[0], &QAction::triggered, this, [this] { mnuAlarmsAlarm_Click(0); });
    on(mnuColorDateMap, &FrmMap::mnuColorDateMap_Click);
    on(mnuColorErrorMap, &FrmMap::mnuColorErrorMap_Click);
    on(mnuColorErrorMapMin, &FrmMap::mnuColorErrorMapMin_Click);
    on(mnuColorScaleSelTotal, &FrmMap::mnuColorScaleSelTotal_Click);
    connect(mnuColorScaleSelCH[0], &QAction::triggered, this, [this] { mnuColorScaleSelCH_Click(0); });

    on(mnuHelpLangEsp, &FrmMap::mnuHelpLangEsp_Click);
    on(mnuHelpLangPort, &FrmMap::mnuHelpLangPort_Click);
    on(mnuHelpLangIng, &FrmMap::mnuHelpLangIng_Click);
    on(mnuHelpAbout, &FrmMap::mnuHelpAbout_Click);

    on(mnuFileContextUp, &FrmMap::mnuFileContextUp_Click);
    on(mnuFileContextDown, &FrmMap::mnuFileContextDown_Click);
    on(mnuFileContextUpMost, &FrmMap::mnuFileContextUpMost_Click);
    on(mnuFileContextDownMost, &FrmMap::mnuFileContextDownMost_Click);
    on(mnuFileContextZoom, &FrmMap::mnuFileContextZoom_Click);
    on(mnuFileContextRemove, &FrmMap::mnuFileContextRemove_Click);

    // The comparison is by action pointer. A pick of "Todas" in the alarm drop-down arrives here
    // as mnuAlarmsAll, is not in toolbarButtons and is dropped; its own connection above does the
    // work.
    connect(Toolbar1, &QToolBar::actionTriggered, this, [this](QAction* a) {
        // The alarm menu's items reach the toolbar's signal through the
        // drop-down; only the toolbar's own buttons are clicks of it.
        if (std::find(toolbarButtons.begin(), toolbarButtons.end(), a) != toolbarButtons.end())
            Toolbar1_ButtonClick(a);
    });

    // These are plain function members, not signals, so an assignment replaces an earlier callee.
    // They are set after buildMapArea has given the map its size, so that first sizing does not
    // reach map_Resize.
    map->onMouseDown = [this](int b, int s, float x, float y) { map_MouseDown(b, s, x, y); };
    map->onMouseMove = [this](int b, int s, float x, float y) { map_MouseMove(b, s, x, y); };
    map->onMouseUp = [this](int b, int s, float x, float y) { map_MouseUp(b, s, x, y); };
    map->onResized = [this] { map_Resize(); };

    // Unlike a menu's triggered, valueChanged also fires when code moves the bar or a new range
    // clamps its value. The same holds for the replay slider below, so code that sets these values
    // must expect the handler to run.
    connect(VScroll1, &QScrollBar::valueChanged, this, [this] { VScroll1_Change(); });
    connect(HScroll1, &QScrollBar::valueChanged, this, [this] { HScroll1_Change(); });
    connect(CmdPlay, &QToolButton::clicked, this, [this] { CmdPlay_Click(); });
    connect(CmdStop, &QToolButton::clicked, this, [this] { CmdStop_Click(); });
    connect(animation, &QSlider::valueChanged, this, [this] { animation_Change(); });

    // Clicking a row and moving the selection with the keys both select.
    connect(fileList, &QTreeWidget::itemSelectionChanged, this, [this] { fileList_Click(); });
    // A click on an unselected row emits both signals and runs fileList_Click twice, so the
    // handler has to bear repetition; a click on the row already selected comes through this
    // signal alone.
    connect(fileList, &QTreeWidget::itemClicked, this, [this] { fileList_Click(); });
    connect(fileList, &QTreeWidget::itemDoubleClicked, this, [this] { fileList_DblClick(); });
    // Mouse events over the rows go to the list's viewport, not to the list, so the filter has to
    // sit there to see them.
    fileList->viewport()->installEventFilter(this);
    DataList->viewport()->installEventFilter(this);
    PicError->installEventFilter(this);
    // The label covers part of PicError and gets its own events first, so it needs the filter too.
    lblError->installEventFilter(this);
}
