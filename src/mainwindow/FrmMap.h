#pragma once

// The main window: the map with its scroll bars and replay row, the file list,
// the summary and the legend on the right, the menus, the toolbar and the
// status bar. One instance for the whole program, created on first use.
//
// Its commands and controls keep the names of the design (mnuFileOpen,
// Toolbar1, fileList...), so that every part of the program reaches them the
// same way. Which colour mode is in force is the state of its menu check
// marks; the model reads it through MapState. The work-record readers reach
// the window through ReaderHost.
//
// The members are grouped by area; the handlers of each area live in a source
// file of their own, FrmMap<Area>.cpp (FrmMapLoad.cpp, FrmMapFileList.cpp,
// FrmMapLayout.cpp, FrmMapToolbar.cpp, FrmMapDrawing.cpp, FrmMapReplay.cpp...),
// and FrmMap.cpp builds the window.

#include "model/geometry/BoundingBox.h"
#include "model/display/ColorScale.h"
#include "model/display/DoseStatistics.h"
#include "model/files/File.h"
#include "model/display/Gph.h"
#include "model/display/MapState.h"
#include "model/readers/ReaderHost.h"
#include "model/numbers/Vb.h"
#include "platform/KeptPicture.h"
#include "platform/MapPicture.h"
#include "platform/SingleInstance.h"

#include <QCursor>
#include <QImage>
#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

class ColorScaleViewer;
class ColorSwatch;
class FileProperties;
class GphPolygon;
class MapPictureBox;
class QAction;
class QFrame;
class QGroupBox;
class QLabel;
class QMenu;
class QScrollBar;
class QSlider;
class QStatusBar;
class QToolBar;
class QToolButton;
class QTreeWidget;

// The one main window is created (designed, not yet loaded) on first use of
// instance().
class FrmMap : public QMainWindow, public MapState, public ReaderHost, public SingleInstance<FrmMap> {
    Q_OBJECT

public:
    // Whether the window exists (isLoaded() below says whether it was loaded).
    static bool exists() { return SingleInstance::isLoaded(); }
    // Destroys the window; the next instance() designs a new one. The program
    // calls it after its event loop ends; tests call it between cases.
    static void destroyInstance() { SingleInstance::unload(); }

    ~FrmMap() override;

    // ---- Design -------------------------------------------------------------
    // Inner area of the window as designed, pixels.
    static constexpr int DesignedWidth = 717;
    static constexpr int DesignedHeight = 508;
    // Smallest outer size of the window, twips.
    static constexpr int MinOuterWidthTwips = 8445;
    static constexpr int MinOuterHeightTwips = 8385;
    // Twips per pixel of the screen the window is designed for (96 dpi); the
    // right-hand panel and the legend frame measure in twips.
    static constexpr int TwipsPerPixel = 15;
    static constexpr const char* ProductName = "Fieldora";

    // Width of the right-hand panel as designed, pixels: the least it takes.
    static constexpr int DesignedPanelWidth = 185;
    // The panel's width in an inner area W pixels wide: the share of the
    // width the design gives it (185 of 717), never below its designed width.
    static int panelWidthFor(int formWidth);

    // Gives the inner area its designed size.
    void resizeToDesignedSize();
    // The size the program opens with: the width at which the summary list
    // shows the widest summary a reader writes without cutting a value, and
    // the height at which it shows the longest one beside the colour-scale
    // legend, the whole window kept inside available (the screen's available
    // area), never below the minimum size.
    void resizeToOpeningSize(const QRect& available);
    // Rows of the longest summary: file, serial, two versions, area, four
    // channels' doses, speed, start, duration and the error area.
    static constexpr int SummaryRowsInView = 14;
    // The inner area: everything but the menu bar. W and H of the layout.
    QWidget* form() const { return form_; }
    // "Fieldora 1.2.3": the product name and the version's major, minor and
    // revision numbers.
    static QString plainTitle();
    // "Fieldora 1.2": the product name with major and minor numbers.
    static QString versionText();

    // Menus (the top-level ones as menus; their command is menuAction()).
    QMenu* mnuFile;
    QMenu* mnuEdit;
    QMenu* mnuEditColor;
    QMenu* mnuEditCoord;
    QMenu* mnuEditGraduatedBy;
    QMenu* mnuColorScaleSel;
    QMenu* mnuAlarms;
    QMenu* mnuHelp;
    QMenu* mnuHelpLang;
    QMenu* mnuFileContext; // the file list's pop-up

    QAction* mnuFileOpen;
    QAction* mnuFileOpenOxa;
    QAction* mnuFileSaveas;
    QAction* mnuFileExport;
    QAction* mnuFileExportRpt;
    QAction* mnuFileExportSel;
    QAction* mnuFilePrintconf;
    QAction* mnuFilePrint;
    QAction* mnuFilePrev;
    QAction* mnuFilePrescript;
    QAction* mnuFileSavePrescript;
    QAction* mnuEditNewLote; // stands in the File menu
    QAction* mnuFileExit;

    QAction* mnuEditCopy;
    QAction* mnuEditCopyText;
    QAction* mnuEditColorBack;
    QAction* mnuEditColorFum;
    QAction* mnuEditColorNofum;
    QAction* mnuEditColorText;
    QAction* mnuEditColorLotes;
    QAction* mnuEditColorShapes;
    QAction* mnuEditColorAlarms;
    QAction* mnuEditColorNoAlarms;
    QAction* mnuEditColorDefect;
    QAction* mnuEditCoordDec;
    QAction* mnuEditCoordGM;
    QAction* mnuEditCoordSex;
    QAction* mnuEditDrawAll;
    QAction* mnuEditDoted;
    QAction* mnuEditDrawBorder;
    QAction* mnuEditViewVel;
    QAction* mnuEditGraduated;
    QAction* mnuEditGraduatedByLtsHect;
    QAction* mnuEditGraduatedByLtsMin;
    QAction* mnuEditTrocha;
    QAction* mnuEditWrk;
    QAction* mnuEditSep;
    QAction* mnuEditFusionar;

    QAction* mnuAlarmsPaint;
    QAction* mnuAlarmsAll;
    QAction* mnuAlarmsNone;
    // The alarm filter, 64 items once the window is loaded (item 0 designed).
    std::vector<QAction*> mnuAlarmsAlarm;
    QAction* mnuColorDateMap;
    QAction* mnuColorErrorMap;
    QAction* mnuColorErrorMapMin;
    QAction* mnuColorScaleSelTotal;
    // Channel items, "Canal 1" designed, 2 to 4 added by the load handler.
    std::vector<QAction*> mnuColorScaleSelCH;

    QAction* mnuHelpLangEsp;
    QAction* mnuHelpLangPort;
    QAction* mnuHelpLangIng;
    QAction* mnuHelpAbout;

    QAction* mnuFileContextUp;
    QAction* mnuFileContextDown;
    QAction* mnuFileContextUpMost;
    QAction* mnuFileContextDownMost;
    QAction* mnuFileContextZoom;
    QAction* mnuFileContextRemove;

    // Toolbar: 21 buttons left to right, separators included; index 0 is "open".
    QToolBar* Toolbar1;
    std::vector<QAction*> toolbarButtons;
    // The button of a key ("open", "ZoomSelect", "sep4"...); nullptr for none.
    QAction* button(const QString& key) const;
    static QString buttonKey(const QAction* button);

    // Status bar, panels 1 to 3: longitude, latitude, ruler distance and notes.
    QStatusBar* StatusBar1;
    QString statusPanel(int panel) const;
    void setStatusPanel(int panel, const QString& text);

    // The map picture and what lies on it.
    MapPictureBox* map;
    QLabel* LabelEscala;
    std::array<QLabel*, 5> ImgArrow{}; // 1 north, 2 south, 3 east, 4 west
    QFrame* picInfo;
    QLabel* txtInfo;
    QLabel* lblVelo;
    QLabel* velo;
    QScrollBar* VScroll1;
    QScrollBar* HScroll1;

    // Replay row.
    QToolButton* CmdPlay;
    QToolButton* CmdStop;
    QSlider* animation;
    QGroupBox* ViewSpeed;
    QSlider* Speed;
    QLabel* lblvel;
    QLabel* lblSpeedFast; // "+"
    QLabel* lblSpeedSlow; // "-"

    // Right-hand panel.
    QWidget* frameData;
    QTreeWidget* fileList;
    QTreeWidget* DataList;
    QGroupBox* Referencia;
    QWidget* PicError;
    ColorSwatch* ShapeError;
    QLabel* lblError;
    ColorScaleViewer* ColorClass;
    ColorSwatch* Ref1;
    ColorSwatch* Ref2;
    ColorSwatch* Ref3;
    QLabel* LabelRef1;
    QLabel* LabelRef2;
    QLabel* labelRef3;

    // The picture the graphics draw on (installed as the model's map canvas).
    MapPicture& picture() { return picture_; }
    // The picture of the whole job as last drawn, which a redraw of it copies.
    const KeptPicture& keptPicture() const { return keptPicture_; }
    // The picture kept of the view a zoom step out lands on when it comes
    // back one unit of the last place beside the fitted scale.
    const KeptPicture& keptStepOutPicture() const { return keptStepOut_; }

    // ---- Start-up and load ------------------------------------------------
    // The program's arguments as given, without the program itself.
    void setCommandLine(const QStringList& arguments) { commandLine_ = arguments; }
    const QStringList& commandLine() const { return commandLine_; }
    // The load handler; runs once, the first call only.
    void Form_Load();
    bool isLoaded() const { return loaded_; }
    // Finishes or undoes the saves that were stopped half way in the folders
    // the program works in (the last folders of the settings, and that of the
    // record of the saves under way) and removes their leftovers, telling the
    // user when a set had to be finished or undone. The load handler calls it.
    void recoverInterruptedSaves();
    // The three fixed legend swatches in the track colours.
    void updateLegendSwatches();
    // 1 the user locale, 10 Spanish, 22 Portuguese, any other English; number
    // comes back as the language used (10, 22 or 9).
    void setLanguage(std::int32_t& number);

    // What the command line asks, as the window reads it.
    struct CommandLine {
        std::string fileName; // "" for none
        bool realtime = false;
        bool repeat = false;
    };
    // An argument that names an existing file is the file, whatever its
    // characters; "-realtime" and "-repeat" (case matters) are the options.
    // Otherwise the first argument that does not begin with "-" and is not
    // blank is the file, so that a missing one is reported; any other
    // argument, and every file after the first, is ignored.
    static CommandLine parseCommandLine(const QStringList& arguments);

    // ---- Open-file list ---------------------------------------------------
    // Union of the bounds of the open files.
    std::shared_ptr<BoundingBox> g_bound;
    // The summary file the shown summary came from, "" for none.
    std::string workFilePath;
    // The open prescription, or nullptr.
    FilePtr currentPresc;

    short plotCount() const;
    void addFile(const FilePtr& newOne, bool updateMargins, bool first) override;
    bool recalcGphBound();
    void removeFile(const FilePtr& g);
    void reset();
    void setTitle(bool untitled);
    void loadFileList(bool keepSelection);
    void showResumen(const std::shared_ptr<FileProperties>& props);
    void recalcErrorAreas();
    void fileList_Click();
    void fileList_DblClick();
    void fileList_MouseUp(int button, int shift, float x, float y);

    // ---- Window layout and legend frame -----------------------------------
    void Form_Resize();
    void arrangeControls();
    void showColorScaleLegend();
    void showSimpleLegend();
    void Form_Unload();
    // The legend frame's height and its viewer's top, twips.
    int referenciaHeightTwips() const { return referenciaHeight_; }
    int colorClassTopTwips() const { return colorClassTop_; }

    // ---- Toolbar ------------------------------------------------------------
    void Toolbar1_ButtonClick(QAction* button);
    void Toolbar1_ButtonDropDown(QAction* button);
    void setCrosshairCursor();

    // ---- Dose statistics and prompt (the readers' side) -------------------
    DoseStatistics stats;
    // The last answer of the prompt, "" for a cancel.
    std::string inputResult;

    DoseStatistics& doseStatistics() override { return stats; }
    bool fileListEmpty() override;
    std::string showInput(const std::string& prompt, const std::string& title, const std::string& defaultText,
                          bool numeric) override;
    void setInputResult(const std::string& answer) override { inputResult = answer; }
    void setDrawAllCaption(const std::string& caption) override;
    // Tells the user in a message box, once for each file (as it stands on
    // the disk) in one opening: a preview and the open that follows it tell
    // it once, the next opening of the same file tells it again.
    void fileEndsEarly(const std::string& path, std::int64_t recordsRead) override;
    // The same for the damaged records a reader left out, with their count.
    void damagedRecordsLeftOut(const std::string& path, std::int64_t count) override;

    // ---- Colour modes and alarm filter -------------------------------------
    // MapState: the marks of the colour menus, read afresh at every call.
    bool alarmMapOn() override;
    bool dateMapOn() override;
    bool errorMapOn() override;
    bool colorScaleShown() override;
    bool graduatedByLitresPerHectare() override;
    bool isAlarmChecked(long consola, std::uint8_t alarm) override;
    int selectedChannel() override { return selectedChannel_; }
    float errorMapMin() override { return errorMapMin_; }
    ColorScalePtr defaultColorScale() override { return defaultColorScale_; }
    long errorColor() override;

    void setSelectedChannel(int channel) { selectedChannel_ = channel; }
    void setErrorMapMin(float v) { errorMapMin_ = v; }
    // While set, a change of the default scale does not redraw the map.
    bool cancelUpdates = false;

    void applyColorMode();
    void setErrorThreshold(float& v);
    void buildAlarmsMenu();
    void defaultColorScale_changed();
    void mnuAlarmsPaint_Click();
    void mnuAlarmsAll_Click();
    void mnuAlarmsNone_Click();
    void mnuAlarmsAlarm_Click(int index);
    void mnuColorDateMap_Click();
    void mnuColorErrorMap_Click();
    void mnuColorErrorMapMin_Click();
    void mnuColorScaleSelCH_Click(int index);
    // Checks the item of channel index (-1 the total) alone and makes it the
    // channel shown.
    void checkChannelItem(int index);
    // Enables the items of the channels some open file has ("Canal 1"
    // always), and brings a channel shown that no open file has back to
    // "Canal 1"; true when it did, and the colour mode is then to be applied.
    bool fitChannelsToFiles();
    void mnuColorScaleSelTotal_Click();
    void mnuEditGraduated_Click();
    void mnuEditGraduatedByLtsHect_Click();
    void mnuEditGraduatedByLtsMin_Click();

    // ---- Map view and zoom ------------------------------------------------
    // Metres from the west (south) edge of the padded extent to the view's
    // left (bottom) edge, and the metres added on each side of g_bound.
    std::int32_t g_offsetX = 0;
    std::int32_t g_offsetY = 0;
    std::int32_t g_marginX = 0;
    std::int32_t g_marginY = 0;
    float fitAllScale = 0;
    float scrollFactorX = 1;
    float scrollFactorY = 1;
    bool scrollBarsReady = false;

    void fitScale();
    void ZoomUno();
    void zoomToBound(BoundingBox& b);
    void zoomIn();
    void zoomOut();
    void equalizeScale();
    void setView(float sx, float sy, std::int32_t ox, std::int32_t oy);
    void computeViewWindow();
    void clampOffsets();
    void updateScrollBars();
    void syncScrollBars();
    void HScroll1_Change();
    void VScroll1_Change();
    void map_Resize();

    // ---- Map drawing ------------------------------------------------------
    // The open files set aside while a dialog previews files in the map.
    // Copies, so that what the preview loads cannot change what comes back.
    struct PreviewState {
        bool saved = false;
        QString title;
        // Dose and day ranges and sets, each set a copy of its own.
        DoseStatistics stats;
        std::vector<FilePtr> files;
        int fileCount = 0;
        std::shared_ptr<BoundingBox> bound;
        FilePtr presc;
        FilePtr selected;
        // The legend as the user left it: the default scale with any edits,
        // the channel shown and the marks that decide what the legend shows.
        std::optional<ColorScale::Contents> legend;
        int channel = 0;
        bool dateMap = false;
        bool graduated = false;
        bool scaleLegend = false;
    };
    PreviewState previewState;
    // True while the open dialog is shown.
    bool doingPreview = false;
    // The folder the open dialog last previewed from.
    std::string fileFolder;

    // Draws every open file over the picture; onClearedPicture: the picture
    // was just cleared for a redraw of the view, which the kept picture of
    // the whole job may stand in for.
    void plotAll(bool onClearedPicture = false);
    void DrawMap();
    void active(bool enabled, bool anima);
    void plotPreview(bool start, bool doUpdate);
    // Background colour ("-1" the setting's) and a redraw of the current view.
    void refrescar(const std::string& color);

    // ---- Loading files ----------------------------------------------------
    void loadFile(const std::string& FileName, bool alert, bool doReset, bool doUpdate);
    // loadFile for a file the user chose: a file that loading refuses (gone,
    // unreadable, no work record, no grid) is refused with its reason in a
    // message box. False when it was refused so.
    bool loadChosenFile(const std::string& FileName, bool doReset, bool doUpdate);
    void loadProject(const std::string& path, bool& ok);
    void openVrt(const std::string& path, bool& ok);
    void openLote(const std::string& path, bool& ok);
    void openRender(const std::string& path, bool& ok);
    void openKml(const std::string& path, bool& ok);

    // ---- Edit and view commands --------------------------------------------
    void mnuEditColorBack_Click();
    void mnuEditColorFum_Click();
    void mnuEditColorNofum_Click();
    void mnuEditColorText_Click();
    void mnuEditColorLotes_Click();
    void mnuEditColorShapes_Click();
    void mnuEditColorAlarms_Click();
    void mnuEditColorNoAlarms_Click();
    void mnuEditColorDefect_Click();
    void lblError_Click();
    void PicError_Click();
    void applyForeColor();
    void setCoordType(long& t);
    void mnuEditCoordDec_Click();
    void mnuEditCoordSex_Click();
    void mnuEditCoordGM_Click();
    void mnuEditCopyText_Click();
    void mnuEditDrawAll_Click();
    void mnuEditDoted_Click();
    void mnuEditDrawBorder_Click();
    void mnuEditTrocha_Click();
    void mnuEditViewVel_Click();
    void mnuEditNewLote_Click();
    void mnuEditWrk_Click();
    void DataList_DblClick();
    void mnuEditFusionar_Click();
    void mnuFileContextUp_Click();
    void mnuFileContextDown_Click();
    void mnuFileContextUpMost_Click();
    void mnuFileContextDownMost_Click();
    void mnuFileContextZoom_Click();
    void mnuFileContextRemove_Click();

    // ---- Mouse tools ------------------------------------------------------
    // Buttons as the map's mouse events give them: 1 left, 2 right, 4 middle
    // (held buttons summed while moving); shift 1, ctrl 2, alt 4.
    float mouseDownX = 0;
    float mouseDownY = 0;
    float offsetAtDownX = 0;
    float offsetAtDownY = 0;
    bool dragging = false;
    bool dragMoved = false;
    QCursor savedMousePointer;
    QImage dragSnapshot;
    // The field-boundary vertex being dragged, -1 for none.
    long movingVertex = -1;

    void map_MouseDown(int button, int shift, float x, float y);
    void map_MouseMove(int button, int shift, float x, float y);
    void map_MouseUp(int button, int shift, float x, float y);
    void beginDrag();
    void showVertex(float x, float y);
    void hideVertex();
    // Whether the field-boundary editor is shown, without loading it; and its unloading.
    bool boundaryEditorShown();
    void unloadBoundaryEditor();

    // ---- Replay -----------------------------------------------------------
    // 0 stopped, 1 playing, 2 pause requested or paused, 3 jumping.
    long animState = 0;
    // Start again from the beginning at the end (command-line option "repeat").
    bool repeatPlay = false;
    bool replayBusy = false;

    void CmdPlay_Click();
    void CmdStop_Click();
    void animation_Change();
    void stopAnimation();
    void prepareAnimation();
    // The position is a segment number over all open files, full width: a
    // job may have more than 32767 segments.
    void playAnimation(std::int32_t position, bool jump);
    // The picture CmdPlay shows: "play", or "pause" while the replay plays.
    QString CmdPlayPicture = QStringLiteral("play");
    void showPlayPicture(const QString& key);

    // ---- File commands ----------------------------------------------------
    // The batch export's list: the folder, then the file names in it.
    std::vector<std::string> g_exportFileList;
    // The printer the set-up chose and the print command prints on; made on
    // first use.
    std::shared_ptr<class QPrinter> printer;
    // The batch export's list from the files chosen in the open dialog (full
    // paths): the folder of the first with its final separator, then the names.
    static std::vector<std::string> exportFileListOf(const QStringList& chosen);

    std::vector<GphPtr> getGphList();
    void refreshPrescriptionButtons();
    // presc becomes the open prescription, showing the selected channel, and
    // enters the open-file list.
    void adoptPrescription(const FilePtr& presc);
    void mnuFileOpen_Click();
    void mnuFileOpenOxa_Click();
    void mnuFileSaveas_Click();
    void mnuFileExport_Click();
    void mnuFileExportRpt_Click();
    void mnuFileExportSel_Click();
    void mnuFilePrintconf_Click();
    void mnuFilePrint_Click();
    void mnuFilePrev_Click();
    void mnuFilePrescript_Click();
    void mnuFileSavePrescript_Click();
    void mnuFileExit_Click();
    void mnuEditCopy_Click();
    void mnuHelpAbout_Click();
    void mnuHelpLangEsp_Click();
    void mnuHelpLangPort_Click();
    void mnuHelpLangIng_Click();

    // ---- Info tool ----------------------------------------------------------
    // The info box on the map shows the text of the element under picture
    // point (x, y); on a field boundary the boundary editor opens instead.
    void showInfoAt(float x, float y);
    // Offers a new dose for the prescription polygon under (x, y).
    void editPrescDosisAt(float x, float y);
    // A field boundary with the vertices of poly, as an entry "Polígono" at
    // the front of the open-file list; no command calls it.
    void polygonToLote(const std::shared_ptr<GphPolygon>& poly);
    // The aerial tracker's track file (or its summary file) at path into the
    // open-file list, in front; no command calls it. ok is true when added.
    void openSkv(const std::string& path, bool& ok);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class SingleInstance<FrmMap>;
    FrmMap();

    void buildMenus();
    void buildToolbar();
    void buildMapArea();
    void buildReplayRow();
    void buildRightPanel();
    void connectCommands();
    QAction* addToolButton(const QString& key, const QString& picture, const QString& tooltip, bool tool);
    void readSettings();
    void hideFixedCommands();
    void loadChannelItems();
    void processCommandLine();
    void placeLegendContents();
    // Puts a row of name and value (with its unit) in the summary list for
    // each row of props, after the rows it holds.
    void addSummaryRows(const FileProperties& props);
    // The names' column as wide as its widest name, the values' column the
    // rest of the list's width, or its widest value when that is more.
    void fitSummaryColumns();
    // The panel width at which the summary list shows the widest summary a
    // reader writes whole, pixels.
    int widestSummaryPanelWidth();
    void applyTwipsGeometry(QWidget* widget, int left, int top, int width, int height);

    // Adds to key everything a redraw of the open files reads besides the
    // picture; false when a file holds a graphic that no key can stand for.
    bool addDrawingKey(DrawingKey& key);
    // The kept picture that stands for the view as it is (the whole job, or
    // the view a step out lands on within a unit of the last place of the
    // fitted scale); nullptr for any other view.
    KeptPicture* keptPictureOfView();

    MapPicture picture_;
    KeptPicture keptPicture_;
    KeptPicture keptStepOut_;
    QWidget* form_ = nullptr;
    QStringList commandLine_;
    bool loaded_ = false;
    bool unloaded_ = false;
    bool arranging_ = false;
    // A PRE grid is being written: the commands that could start another save
    // or change the prescription stay off.
    bool writingPrescription_ = false;
    // The inner size the controls were last laid out for.
    QSize arrangedFormSize_;
    // What the user was told of a file in this opening: that it ends inside
    // a record, or that damaged records of it were left out.
    enum class FileNote { EndsEarly, DamagedRecords };
    // Whether the note of the file at path is still to be told in this
    // opening; from then on it counts as told.
    bool noteToTell(FileNote note, const std::string& path);
    // The notes told, each with the file's path and size.
    std::set<std::tuple<FileNote, QString, std::uintmax_t>> toldNotes_;
    // One opening of files: a load, File > Open with the previews of its
    // dialog and the open that follows them, the RPT-to-text command. Those
    // inside another belong to it; when the outermost ends, what was told is
    // forgotten.
    class Opening {
    public:
        explicit Opening(FrmMap& window) : window_(window) { ++window_.openings_; }
        ~Opening()
        {
            if (--window_.openings_ == 0)
                window_.toldNotes_.clear();
        }
        Opening(const Opening&) = delete;
        Opening& operator=(const Opening&) = delete;

    private:
        FrmMap& window_;
    };
    int openings_ = 0;

    int selectedChannel_ = 0;
    float errorMapMin_ = 5;
    ColorScalePtr defaultColorScale_;
    ColorScale::Connection defaultScaleChanged_;

    // Legend frame and summary geometry, twips inside the right-hand panel.
    int referenciaTop_ = 0;
    int referenciaHeight_ = 1095;
    int dataListTop_ = 2760;
    int dataListHeight_ = 0;
    int colorClassTop_ = 240;
    int colorClassHeight_ = 3000;
    int picErrorTop_ = 240;
    int picErrorHeight_ = 495;
};

// The program's main window (FrmMap::instance()).
FrmMap& frmMap();
