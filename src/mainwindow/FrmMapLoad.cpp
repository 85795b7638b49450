// The main window's load: what it needs before the user can act, in order,
// each step going on when the one before failed; the command line; the
// legend swatches; the language of the window's texts.

#include "FrmMap.h"

#include "ColorScaleViewer.h"
#include "ColorSwatch.h"
#include "GeneralMain.h"
#include "IgnoringErrors.h"
#include "MapImageList.h"
#include "MapPictureBox.h"
#include "PrintSettings.h"
#include "SaveRecoveryNotice.h"
#include "model/display/DrawingSettings.h"
#include "model/saving/FileReplacement.h"
#include "model/saving/ReplacementRecord.h"
#include "model/numbers/General.h"
#include "model/display/MessageSink.h"
#include "model/tracks/NroSerieTranslate.h"
#include "model/display/OrvAlarmas.h"
#include "model/numbers/Vb.h"
#include "platform/FileTypeRegistration.h"
#include "platform/Settings.h"
#include "platform/StringTable.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QSlider>
#include <QToolButton>

#include <exception>
#include <set>

namespace {

// A colour is kept as the decimal text of a whole number; anything else in the
// store would make every drawing that converts it fail later.
bool isWholeNumberText(const QString& text)
{
    // The text is read as a 64-bit number and then held to the 32-bit range, so "2147483648"
    // parses but is turned down. Blanks around the digits are allowed; empty text, "12.5" and
    // digits too many for 64 bits leave ok false.
    bool ok = false;
    qlonglong v = text.trimmed().toLongLong(&ok);
    return ok && v >= INT32_MIN && v <= INT32_MAX;
}

// Reads the number with the user's own decimal mark. Text that is no number and a value Vb::CLng
// refuses both give an empty result, so the caller picks the fallback.
std::optional<std::int32_t> wholeNumberOf(const QString& text)
{
    double value = 0;
    if (!Vb::tryParseNumber(text.toStdString(), Vb::localeDecimalSeparator(), value))
        return std::nullopt;
    try {
        return Vb::CLng(value);
    } catch (const Vb::Error&) {
        return std::nullopt;
    }
}

} // namespace

// The order matters: readSettings fills the DrawingSettings values that the menu checks, the
// coordinate type, the fore colour, the legend swatches and the map's background then take up. The
// command line comes last, because it may load a file and shows the window, which needs all the
// rest in place.
void FrmMap::Form_Load()
{
    // The flag is set before any of the work, so a second call does nothing, even one made while
    // the first is still running.
    if (loaded_)
        return;
    loaded_ = true;

    // The handler is connected after the scale gets its first colours, so setting them up does not
    // run defaultColorScale_changed.
    ignoringErrors([&] {
        defaultColorScale_ = ColorClass->getScale();
        defaultColorScale_->allowChange = true;
        defaultColorScale_->degrade(65535, 16711680, 65280, false);
        defaultScaleChanged_ = defaultColorScale_->onChanged([this] { defaultColorScale_changed(); });
    });
    ignoringErrors([&] {
        // With no language stored, setLanguage is not called and the window keeps its designed
        // texts. The number is copied to a local because setLanguage may write another one back.
        if (std::optional<std::int32_t> language = StringTable::storedLanguage()) {
            std::int32_t number = *language;
            setLanguage(number);
        }
    });
    ignoringErrors([&] {
        CmdPlay->setIcon(MapImageList::icon(QStringLiteral("play")));
        CmdStop->setIcon(MapImageList::icon(QStringLiteral("stop")));
    });
    ignoringErrors([&] { active(false, true); });
    setWindowTitle(plainTitle());
    ignoringErrors([&] { readSettings(); });
    ignoringErrors([&] {
        mnuEditDoted->setChecked(DrawingSettings::g_drawDotted);
        mnuEditDrawBorder->setChecked(DrawingSettings::g_drawBorders);
    });
    // -1 means that no boundary vertex is being moved. The mouse handlers test for a value above
    // -1, so 0 here would make the first release count as the end of a move.
    movingVertex = -1;
    PrintSettings::g_versionText = versionText().toStdString();
    PrintSettings::printDescription.clear();
    PrintSettings::printBorder = false;
    PrintSettings::printNorth = false;
    PrintSettings::printLogo1 = false;
    PrintSettings::printLogo2 = false;
    ignoringErrors([&] {
        float threshold = 5;
        setErrorThreshold(threshold);
    });
    ignoringErrors([&] { setCoordType(DrawingSettings::g_coordType); });
    ignoringErrors([&] { applyForeColor(); });
    ignoringErrors([&] { updateLegendSwatches(); });
    ignoringErrors([&] { picture_.setBackColor(DrawingSettings::colorValue(DrawingSettings::mapBackcolor)); });
    // This is switched on at each start; readSettings has no stored value for it.
    DrawingSettings::g_drawAll = true;

    // Worked out once, outside the guarded steps, so that the RunPath setting and the file type
    // registration name the same program file.
    const std::string runPath =
        General::appFilePath(QFileInfo(QCoreApplication::applicationFilePath()).fileName().toStdString());
    ignoringErrors([&] { saveSetting(QStringLiteral("RunPath"), QString::fromStdString(runPath)); });
    ignoringErrors([&] { Registro::registerFileTypes(QString::fromStdString(runPath)); });
    ignoringErrors([&] { nroSerieTranslate::loadMatriculas(); });
    hideFixedCommands();
    ignoringErrors([&] { refreshPrescriptionButtons(); });
    // Both calls share one guard: if the texts fail, the menu is not built.
    ignoringErrors([&] {
        OrvAlarmas::initAlarmTexts();
        buildAlarmsMenu();
    });
    ignoringErrors([&] { loadChannelItems(); });
    // The record folders are set before the recovery runs, since recoverInterruptedSaves asks
    // FileReplacement for them.
    ignoringErrors([&] {
        // The record of this user's saves under way lives beside the
        // settings, where only the user reads it, and where they cannot keep
        // it in the folder the desktop gives each user for its running
        // programs.
        FileReplacement::setRecordFolder(
            QFile::encodeName(QFileInfo(QtSettingsStore::defaultFilePath()).absolutePath()).toStdString());
        // Only an absolute path is accepted: "/run/user/1000" gives "/run/user/1000/Fieldora",
        // while an unset, empty or relative value gives an empty spare folder.
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        FileReplacement::setSpareRecordFolder(runtime.startsWith('/') ? runtime.toStdString() + "/Fieldora"
                                                                      : std::string());
        installSaveRecoveryNotice();
        recoverInterruptedSaves();
    });
    // The per-channel dose ranges and sets are the four channels of stats.
    processCommandLine();
}

void FrmMap::recoverInterruptedSaves()
{
    // A set, so that a folder named by several settings is recovered once: OpenPath and SavePath
    // both at "/data/maps" give one entry. Links are not resolved, so a link and its target count
    // as two.
    std::set<std::string> folders;
    for (const char* key : {"OpenPath", "ExportPath", "SavePath", "PrescOpenPath", "LotesPath"}) {
        const QString folder = getSetting(QLatin1String(key));
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            folders.insert(QFile::encodeName(QFileInfo(folder).absoluteFilePath()).toStdString());
    }
    // The record's own folders too, for what a save stopped while it wrote
    // a token left.
    for (const std::string& record : FileReplacement::recordFileFolders())
        if (QFileInfo(QFile::decodeName(record.c_str())).isDir())
            folders.insert(record);
    // One message for every folder, shown once their locks are released.
    const FileReplacement::NoticeBatch notices;
    // The notice batch lives until the function returns, so it also spans the clearing of tokens
    // below.
    for (const std::string& folder : folders)
        FileReplacement::recoverFolder(folder);
    // The saves that stopped before their journal, or whose journal ended
    // where no start looked, leave their tokens behind.
    FileReplacement::forgetEndedTokens();
}

void FrmMap::readSettings()
{
    // Text that is not a whole number is replaced by the setting's default before it is kept, so
    // each colour here can later be converted.
    for (const DrawingSettings::ColorSetting& setting : DrawingSettings::colorSettings()) {
        QString stored = getSetting(QLatin1String(setting.key), QLatin1String(setting.defaultText));
        *setting.value = (isWholeNumberText(stored) ? stored : QLatin1String(setting.defaultText)).toStdString();
    }

    std::optional<std::int32_t> coordType =
        wholeNumberOf(getSetting(QLatin1String(DrawingSettings::CoordTypeKey), QStringLiteral("0")));
    DrawingSettings::g_coordType = coordType.value_or(0);

    std::optional<bool> dotted =
        settingTextToBool(getSetting(QLatin1String(DrawingSettings::DrawDottedKey), boolSettingText(false)));
    DrawingSettings::g_drawDotted = dotted.value_or(false);
    // The two fallbacks differ: with nothing stored the default text stands for true, but stored
    // text that cannot be read as a yes or no gives false.
    std::optional<bool> borders =
        settingTextToBool(getSetting(QLatin1String(DrawingSettings::DrawBordersKey), boolSettingText(true)));
    DrawingSettings::g_drawBorders = borders.value_or(false);
}

void FrmMap::hideFixedCommands()
{
    // Commands whose work is kept but that this program does not offer.
    for (QAction* hidden :
         {mnuFileExportSel, mnuEditNewLote, mnuFileOpenOxa, mnuEditColorLotes, mnuEditColorShapes, mnuEditDrawBorder,
          mnuEditDoted, mnuEditFusionar, mnuEditSep, mnuEditGraduatedBy->menuAction()})
        hidden->setVisible(false);
    // These are looked up by key, and a key without a button is passed over.
    for (const char* key : {"lote", "sep4"})
        if (QAction* b = button(QLatin1String(key)))
            b->setVisible(false);
}

void FrmMap::loadChannelItems()
{
    mnuColorScaleSel->menuAction()->setVisible(true);
    // Counting starts from the items already there, so a repeated call adds none. From an empty
    // list it makes indexes 0 to 3, shown as "Canal 1" to "Canal 4".
    for (int index = int(mnuColorScaleSelCH.size()); index <= 3; ++index) {
        QAction* channel = mnuColorScaleSel->addAction(QStringLiteral("Canal %1").arg(index + 1));
        channel->setObjectName(QStringLiteral("mnuColorScaleSelCH"));
        channel->setCheckable(true);
        // The index is captured by value, because the loop variable is gone by the time the item
        // is clicked.
        connect(channel, &QAction::triggered, this, [this, index] { mnuColorScaleSelCH_Click(index); });
        mnuColorScaleSelCH.push_back(channel);
    }
    // setChecked does not emit triggered, so the click handler does not run here and the selected
    // channel has to be set by hand.
    selectedChannel_ = 0;
    mnuColorScaleSelCH[0]->setChecked(true);
    fitChannelsToFiles();
}

FrmMap::CommandLine FrmMap::parseCommandLine(const QStringList& arguments)
{
    CommandLine result;
    for (const QString& argument : arguments) {
        // An existing file wins over an option of the same spelling: if a file called "-repeat" is
        // there, it is taken as the file to open.
        const bool existing = QFileInfo(argument).isFile();
        if (!existing && argument == QLatin1String("-realtime"))
            result.realtime = true;
        else if (!existing && argument == QLatin1String("-repeat"))
            result.repeat = true;
        else if (result.fileName.empty() && !argument.trimmed().isEmpty() &&
                 (existing || !argument.startsWith(QLatin1Char('-'))))
            result.fileName = argument.toStdString();
    }
    // Only the first file name is kept, so "-realtime a.rpt b.rpt" gives realtime and "a.rpt". A
    // name that does not exist is kept too, unless it begins with "-", so that loading can report
    // it; unknown options are dropped.
    return result;
}

void FrmMap::processCommandLine()
{
    try {
        const CommandLine command = parseCommandLine(commandLine_);
        // An empty name means none was given, and the file list is then left alone. A refused file
        // throws, and the message below shows why.
        if (!command.fileName.empty())
            loadFile(command.fileName, true, true, true);
        // A file named on the command line is drawn before the window first shows.
        show();
        // The slider holds the value within its own range, so a lower maximum would win over 1000.
        if (command.realtime)
            Speed->setValue(1000);
        if (command.repeat)
            repeatPlay = true;
    } catch (const std::exception& e) {
        messageSink().show(e.what(), MessageButtons::Ok, MessageIcon::Exclamation);
    }
}

// The swatches take the colours as they are now, so this must be called again whenever one of the
// three changes.
void FrmMap::updateLegendSwatches()
{
    Ref1->setFillColor(DrawingSettings::colorValue(DrawingSettings::mapDrawcolor));
    Ref2->setFillColor(DrawingSettings::colorValue(DrawingSettings::mapBackcolor));
    Ref3->setFillColor(DrawingSettings::colorValue(DrawingSettings::mapNoDrawcolor));
}

void FrmMap::setLanguage(std::int32_t& number)
{
    // The number goes in as the wanted language and comes back as the one applied, which the check
    // marks below follow. If applying fails, it stays as the caller gave it. This has to precede
    // the lookups, which add the language offset to each id.
    ignoringErrors([&] { number = StringTable::applyLanguage(number); });
    General::useQtTranslation(number);
    mnuHelpLangEsp->setChecked(number == StringTable::Spanish);
    mnuHelpLangPort->setChecked(number == StringTable::Portuguese);
    mnuHelpLangIng->setChecked(number == StringTable::English);

    // A text missing from the table leaves its control with the designed one.
    auto tableText = [](int id, std::optional<QString>& text) {
        // Ids are the same for every language and the offset selects the block: if it were 1000,
        // id 102 would be looked up as 1102.
        const int entry = id + StringTable::g_langOffset;
        if (StringTable::hasResString(entry))
            text = StringTable::loadResString(entry);
    };
    // The setter runs only when a text was found, so a suffix is never added to a designed text.
    auto caption = [&](auto setter, int id, const QString& suffix = QString()) {
        std::optional<QString> text;
        tableText(id, text);
        if (text)
            setter(*text + suffix);
    };
    auto menu = [&](QMenu* m, int id) { caption([m](const QString& t) { m->setTitle(t); }, id); };
    auto action = [&](QAction* a, int id, const QString& suffix = QString()) {
        caption([a](const QString& t) { a->setText(t); }, id, suffix);
    };
    // The key must name an existing button, because the pointer is used without a test.
    auto tooltip = [&](const char* key, int id, const QString& suffix = QString()) {
        QAction* b = button(QLatin1String(key));
        caption([b](const QString& t) { b->setToolTip(t); }, id, suffix);
    };
    auto label = [&](QLabel* l, int id) { caption([l](const QString& t) { l->setText(t); }, id); };
    const QString dots = QStringLiteral("...");

    menu(mnuFile, 102);
    action(mnuFileOpen, 103, dots);
    action(mnuFileSaveas, 111);
    action(mnuFileExport, 104);
    action(mnuFileExportSel, 105);
    action(mnuFilePrintconf, 106);
    action(mnuFilePrint, 107);
    action(mnuFilePrev, 108);
    action(mnuFileExit, 110);
    menu(mnuEdit, 130);
    action(mnuEditCopy, 131);
    action(mnuEditCopyText, 132);
    menu(mnuEditColor, 133);
    action(mnuEditColorBack, 134);
    action(mnuEditColorFum, 135);
    action(mnuEditColorNofum, 136);
    action(mnuEditColorText, 137);
    action(mnuEditColorDefect, 138);
    action(mnuEditTrocha, 139);
    action(mnuEditWrk, 140);
    action(mnuEditDrawAll, 141);
    action(mnuEditViewVel, 142);
    menu(mnuEditCoord, 143);
    action(mnuEditCoordSex, 144);
    action(mnuEditCoordDec, 145);
    action(mnuEditCoordGM, 146);
    menu(mnuHelp, 160);
    action(mnuHelpAbout, 161);
    menu(mnuHelpLang, 162);
    action(mnuHelpLangEsp, 163);
    action(mnuHelpLangPort, 164);
    action(mnuHelpLangIng, 165);
    // A button that repeats a menu command uses that command's id, so a changed text reaches both:
    // 103 serves File > Open and its button, dots included.
    tooltip("open", 103, dots);
    tooltip("save", 111);
    tooltip("export", 104);
    tooltip("copy", 131);
    tooltip("preview", 108);
    tooltip("print", 107);
    tooltip("ZoomSelect", 234);
    tooltip("ZoomIn", 235);
    tooltip("ZoomOut", 236);
    tooltip("ZoomUno", 237);
    tooltip("ruler", 238);
    tooltip("trocha", 139);
    // Ids 170 to 174 cover the legend: the frame's title first, then its four labels.
    caption([this](const QString& t) { Referencia->setTitle(t); }, 170);
    label(lblvel, 171);
    label(LabelRef1, 172);
    label(LabelRef2, 173);
    label(labelRef3, 174);
}
