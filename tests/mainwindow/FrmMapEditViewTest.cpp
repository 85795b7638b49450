/*
 * Runs the map window's editing and view commands with the colour dialogs, prompts, message boxes,
 * clipboard and editor forms replaced by scripted ones. A test queues the answer first and then
 * runs the command, because the dialog is answered inside that call. It then compares the settings
 * written, the widgets and the drawing settings, and uses redraws to learn whether the map was
 * drawn again. Drawing settings and open files are global, so tests that go through several
 * windows destroy each one and clear the file list before the next.
 */
#include "MissingServices.h"
#include "FakeClipboard.h"
#include "FrmMapFixture.h"
#include "PromptAnswering.h"
#include "QtPrinting.h"
#include "ScriptedCommonDialogs.h"
#include "ScriptedModalForms.h"

#include "mainwindow/ColorSwatch.h"
#include "mainwindow/EditorForms.h"
#include "mainwindow/FrmInput.h"
#include "mainwindow/MapPictureBox.h"
#include "model/display/DrawingSettings.h"
#include "model/files/FileGphGroup.h"
#include "model/files/FileProperties.h"
#include "model/files/GphLote.h"
#include "model/tracks/GphTrack.h"
#include "model/tracks/TrackDataRPT.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

// A work record of one straight track of three points, each worked at width
// metres, applying the dose applied of a set dose of 100.
FileGphGroupPtr workRecord(const std::string& name, float width = 10, std::int32_t applied = 100)
{
    auto track = std::make_shared<GphTrack>();
    for (int i = 0; i < 3; ++i) {
        auto r = std::make_shared<TrackDataRPT>();
        // Dose applied and dose set are lists; one entry each makes this a record with a single
        // channel. Applied 50 against a set dose of 100 puts the whole track in error.
        r->setCaudal({applied});
        r->setDosis({100});
        r->setTrocha(width);
        // The points run eastwards along one latitude, at -60.5, -60.4995 and -60.499, about 47
        // metres apart.
        track->addPoint(-60.5 + i * 0.0005, -33.2, r);
    }
    auto group = std::make_shared<FileGphGroup>();
    group->FileName = name;
    group->filePath = "/campo/" + name;
    group->addGph(track);
    return group;
}

// Reads the width back from each record of each track, so a track that was skipped shows up as its
// old width.
std::vector<float> widthsOf(const FilePtr& f)
{
    std::vector<float> out;
    for (const GphPtr& g : f->gphList())
        if (auto track = std::dynamic_pointer_cast<GphTrack>(g))
            for (const ConstTrackDataPtr& r : track->records())
                out.push_back(r->trocha());
    return out;
}

// Gives the names in the order of the global list, which is also the order the move commands
// change.
std::vector<std::string> listedNames()
{
    std::vector<std::string> out;
    for (int i = 0; i < fileFormats::g_fileCount; ++i)
        out.push_back(fileFormats::g_files[std::size_t(i)]->name());
    return out;
}

// Red is the low byte, as in the stored settings: red 0x20, green 0x40 and blue 0x60 give 32 +
// 16384 + 6291456 = "6307872".
QString rgbText(const QColor& c)
{
    return QString::number(c.red() + 256L * c.green() + 65536L * c.blue());
}

// The editors library's forms as a test sees them.
class RecordingEditors : public EditorForms {
public:
    // The object registers itself as the program's editor forms and takes itself out when
    // destroyed, so no pointer to it outlives the test. Until one is created, the window finds no
    // editors.
    RecordingEditors() { setEditorForms(this); }
    ~RecordingEditors() override { setEditorForms(nullptr); }

    void loadProperties(FileProperties& props) override
    {
        // The address is noted before the callback runs, so the call is recorded whatever onEdit
        // does to the summary.
        edited.push_back(&props);
        if (onEdit)
            onEdit(props);
    }
    void showWorkSummaryEditor(QWidget* owner) override
    {
        workEditorOwners.push_back(owner);
        if (onWorkEdit)
            onWorkEdit();
    }
    // The file may be null, which is how a new boundary is asked for.
    void loadGrafic(const FilePtr& f) override { boundaries.push_back(f); }

    // Both callbacks may stay unset, and the methods above test them first because calling an
    // empty std::function throws.
    std::function<void(FileProperties&)> onEdit;
    std::function<void()> onWorkEdit;
    std::vector<FileProperties*> edited;
    std::vector<QWidget*> workEditorOwners;
    std::vector<FilePtr> boundaries;
};

// Sends a full press and release straight to the widget given, with no search for a child under
// the point, so the caller decides whether the box or its caption is clicked. sendEvent returns
// after handling, so events on the stack are fine. The release reports no button held any more, as
// Qt does for a real click.
void clickAt(QWidget* target, QPoint at)
{
    QMouseEvent down(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(target, &down);
    QMouseEvent up(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                   Qt::NoModifier);
    QApplication::sendEvent(target, &up);
}

} // namespace

// GoogleTest builds a new fixture object for each test, so queued answers, recorded calls and
// clipboard text do not pass from one test to the next.
class FrmMapEditView : public FrmMapFixture, protected PromptAnswering {
protected:
    // An empty optional stands for Cancel, which differs from accepting an empty text.
    void answerPrompt(const std::optional<QString>& text) { answerPromptThrough(forms, text); }

    ScriptedCommonDialogs dialogs;
    ScriptedModalForms forms;
    FakeClipboard board;
};

// One table covers the eight saved colours. Each command must propose the present colour, store
// the chosen one as decimal text under its key with a single write, and redraw.
TEST_F(FrmMapEditView, EachColourCommandSavesItsColourAndRedraws)
{
    FrmMap& w = loadedWindow();
    w.showSimpleLegend();
    w.addFile(workRecord("a.rpt"), true, false);
    w.ZoomUno();
    struct Case {
        const char* key;
        void (FrmMap::*command)();
        // Points at the global setting itself, so it can be read before and after the command.
        std::string* colour;
        // Checks on the widgets that show this colour; left empty where there are none to check.
        std::function<void()> extra;
    };
    const QColor chosen(0x20, 0x40, 0x60);
    // The same sum as in rgbText, 6307872. The three parts differ, so a mix-up of red and blue
    // would not go unnoticed.
    const long chosenValue = 0x20 + 256 * 0x40 + 65536 * 0x60;
    const Case cases[] = {
        {"mapBackcolor", &FrmMap::mnuEditColorBack_Click, &DrawingSettings::mapBackcolor,
         [&] {
             EXPECT_EQ(w.Ref2->fillColor(), chosenValue);
             EXPECT_EQ(w.picture().backColor(), chosenValue);
             EXPECT_EQ(w.picture().image().pixel(0, 0), chosen.rgb());
         }},
        {"mapDrawcolor", &FrmMap::mnuEditColorFum_Click, &DrawingSettings::mapDrawcolor,
         [&] { EXPECT_EQ(w.Ref1->fillColor(), chosenValue); }},
        {"mapNoDrawcolor", &FrmMap::mnuEditColorNofum_Click, &DrawingSettings::mapNoDrawcolor,
         [&] { EXPECT_EQ(w.Ref3->fillColor(), chosenValue); }},
        {"mapForecolor", &FrmMap::mnuEditColorText_Click, &DrawingSettings::mapForecolor,
         [&] {
             EXPECT_EQ(w.map->EscalaShow.borderColor, chosenValue);
             EXPECT_EQ(w.map->selector.borderColor, chosenValue);
         }},
        {"mapLoteColor", &FrmMap::mnuEditColorLotes_Click, &DrawingSettings::mapLoteColor, {}},
        {"mapShapeColor", &FrmMap::mnuEditColorShapes_Click, &DrawingSettings::mapShapeColor, {}},
        {"mapAlarmColor", &FrmMap::mnuEditColorAlarms_Click, &DrawingSettings::mapAlarmColor, {}},
        {"mapNoAlarmColor", &FrmMap::mnuEditColorNoAlarms_Click, &DrawingSettings::mapNoAlarmColor, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // Has to be read before the command runs, since the dialog must open on the old colour.
        const long before = DrawingSettings::colorValue(*c.colour);
        dialogs.expectColor(chosen);
        // Cleared in each round, so that the one write expected below belongs to this command.
        settings.writes.clear();
        EXPECT_TRUE(redraws(w, [&] { (w.*c.command)(); }));
        ASSERT_FALSE(dialogs.calls.empty());
        ASSERT_TRUE(dialogs.calls.back().color.initial.has_value());
        EXPECT_EQ(MapPicture::fromQColor(*dialogs.calls.back().color.initial), before);
        EXPECT_EQ(*c.colour, std::to_string(chosenValue));
        ASSERT_EQ(settings.writes.size(), 1u);
        EXPECT_EQ(settings.writes[0].first, c.key);
        EXPECT_EQ(settings.writes[0].second, rgbText(chosen));
        if (c.extra)
            c.extra();
    }

    // The applied colour reaches the swaths at the redraw.
    dialogs.expectColor(QColor(0xC0, 0x10, 0x10));
    // The work record applies its full set dose, so its swath takes the colour chosen here.
    // Finding one pixel of it shows that the redraw used the new value.
    w.mnuEditColorFum_Click();
    bool found = false;
    const QImage& image = w.picture().image();
    // Both loops test found, so the search ends at the first hit.
    for (int y = 0; y < image.height() && !found; ++y)
        for (int x = 0; x < image.width() && !found; ++x)
            found = image.pixel(x, y) == QColor(0xC0, 0x10, 0x10).rgb();
    EXPECT_TRUE(found);
}

TEST_F(FrmMapEditView, CancelledColourDialogChangesNothing)
{
    FrmMap& w = loadedWindow();
    const std::vector<void (FrmMap::*)()> commands = {
        &FrmMap::mnuEditColorBack_Click,   &FrmMap::mnuEditColorFum_Click,      &FrmMap::mnuEditColorNofum_Click,
        &FrmMap::mnuEditColorText_Click,   &FrmMap::mnuEditColorLotes_Click,    &FrmMap::mnuEditColorShapes_Click,
        &FrmMap::mnuEditColorAlarms_Click, &FrmMap::mnuEditColorNoAlarms_Click, &FrmMap::lblError_Click};
    settings.writes.clear();
    for (auto command : commands) {
        // One Cancel is queued for each command, directly before it runs.
        dialogs.expectCancel(ScriptedCommonDialogs::Kind::Color);
        EXPECT_FALSE(redraws(w, [&] { (w.*command)(); }));
    }
    EXPECT_TRUE(settings.writes.empty());
    // No colour was changed earlier in the test, so each setting must still hold its default text.
    for (const DrawingSettings::ColorSetting& s : DrawingSettings::colorSettings())
        EXPECT_EQ(*s.value, s.defaultText) << s.key;
    // The error colour is not among the settings and is checked on its own shape; 255 is pure red,
    // as red is the low byte.
    EXPECT_EQ(w.ShapeError->fillColor(), 255);
}

TEST_F(FrmMapEditView, DefaultColoursComeBackAndAreSavedButTheErrorColourStays)
{
    FrmMap& w = loadedWindow();
    // A value unlike the defaults, so that a setting the command forgot would be caught.
    for (const DrawingSettings::ColorSetting& s : DrawingSettings::colorSettings())
        *s.value = "1234";
    w.ShapeError->setFillColor(0x00FF00);
    settings.writes.clear();

    EXPECT_TRUE(redraws(w, [&] { w.mnuEditColorDefect_Click(); }));
    // Compared as a whole, so the order of the writes counts too. The values have red in the low
    // byte: 16744576 is 0xFF8080, red 128, green 128 and blue 255.
    const std::vector<std::pair<QString, QString>> saved = {{"mapDrawcolor", "16744576"},  {"mapBackcolor", "16777215"},
                                                            {"mapNoDrawcolor", "4259584"}, {"mapForecolor", "0"},
                                                            {"mapAlarmColor", "255"},      {"mapNoAlarmColor", "65280"},
                                                            {"mapShapeColor", "65280"},    {"mapLoteColor", "65535"}};
    EXPECT_EQ(settings.writes, saved);
    for (const DrawingSettings::ColorSetting& s : DrawingSettings::colorSettings())
        EXPECT_EQ(*s.value, s.defaultText) << s.key;
    EXPECT_EQ(w.Ref1->fillColor(), 16744576);
    EXPECT_EQ(w.Ref2->fillColor(), 16777215);
    EXPECT_EQ(w.Ref3->fillColor(), 4259584);
    EXPECT_EQ(w.map->Ruler.borderColor, 0);
    EXPECT_EQ(w.picture().backColor(), 16777215);
    EXPECT_EQ(w.ShapeError->fillColor(), 0x00FF00);
}

TEST_F(FrmMapEditView, ErrorCaptionPicksTheErrorColourAndTheRestOfTheBoxDoesNothing)
{
    FrmMap& w = loadedWindow();
    // Three files, so that an unwanted move in the list would change the order noted below.
    for (const char* name : {"a.rpt", "b.rpt", "c.rpt"})
        w.addFile(workRecord(name), true, false);
    w.loadFileList(false);
    // Switches the error map on, which brings up the box with the error colour and its caption.
    w.mnuColorErrorMap_Click();
    w.show();
    // Lets Qt show the window and lay it out, since the caption's geometry is needed for the
    // clicks.
    QApplication::processEvents();
    ASSERT_FALSE(w.PicError->isHidden());
    const std::vector<std::string> order = listedNames();
    const FilePtr selected = fileFormats::g_selectedFile;

    // The box away from its caption: no dialog, no move, no redraw.
    settings.writes.clear();
    const QRect caption = w.lblError->geometry();
    // Four pixels right of the caption at half the height of the box. Should the caption still
    // cover that point, the corner at 2, 2 is used.
    QPoint away(caption.right() + 4, w.PicError->height() / 2);
    if (caption.contains(away))
        away = QPoint(2, 2);
    EXPECT_FALSE(redraws(w, [&] { clickAt(w.PicError, away); }));
    EXPECT_EQ(listedNames(), order);
    EXPECT_EQ(fileFormats::g_selectedFile, selected);
    EXPECT_TRUE(dialogs.calls.empty());

    // The caption: the colour dialog with no colour proposed; the colour is not saved.
    dialogs.expectColor(QColor(0, 0, 200));
    EXPECT_TRUE(redraws(w, [&] { clickAt(w.lblError, QPoint(2, 2)); }));
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_FALSE(dialogs.calls[0].color.initial.has_value());
    // Blue is the high byte, so 200 * 65536 = 13107200 is the chosen QColor(0, 0, 200).
    EXPECT_EQ(w.ShapeError->fillColor(), 200 * 65536);
    EXPECT_EQ(w.errorColor(), 200 * 65536);
    EXPECT_TRUE(settings.writes.empty());
    EXPECT_EQ(listedNames(), order);
}

// The cases build on each other: each begins with the format the one before it left. Choosing the
// format already in force writes nothing, as in the first case and the repeated one.
TEST_F(FrmMapEditView, CoordinateFormatIsSavedOnlyWhenItChanges)
{
    FrmMap& w = loadedWindow();
    struct Case {
        void (FrmMap::*command)();
        long format;
        // The text expected under mapCoordType, or nothing where no write may happen.
        std::optional<QString> saved;
        bool dec, gm, sex;
    };
    const Case cases[] = {
        {&FrmMap::mnuEditCoordDec_Click, 0, std::nullopt, true, false, false},
        {&FrmMap::mnuEditCoordGM_Click, 2, QString("2"), false, true, false},
        {&FrmMap::mnuEditCoordSex_Click, 1, QString("1"), false, false, true},
        {&FrmMap::mnuEditCoordSex_Click, 1, std::nullopt, false, false, true},
        {&FrmMap::mnuEditCoordDec_Click, 0, QString("0"), true, false, false},
    };
    for (const Case& c : cases) {
        settings.writes.clear();
        // The format affects how coordinates are written and not the map, so no redraw is allowed.
        EXPECT_FALSE(redraws(w, [&] { (w.*c.command)(); }));
        EXPECT_EQ(DrawingSettings::g_coordType, c.format);
        if (c.saved) {
            ASSERT_EQ(settings.writes.size(), 1u);
            EXPECT_EQ(settings.writes[0], std::make_pair(QString("mapCoordType"), *c.saved));
        } else {
            EXPECT_TRUE(settings.writes.empty()) << c.format;
        }
        EXPECT_EQ(w.mnuEditCoordDec->isChecked(), c.dec) << c.format;
        EXPECT_EQ(w.mnuEditCoordGM->isChecked(), c.gm) << c.format;
        EXPECT_EQ(w.mnuEditCoordSex->isChecked(), c.sex) << c.format;
    }
    // A click flips the item's own mark first; the format still decides.
    w.mnuEditCoordGM->trigger();
    EXPECT_TRUE(w.mnuEditCoordGM->isChecked());
    // The item is already checked, so the trigger first takes its mark away. The handler has to
    // set it again from the format, or no format would appear chosen.
    w.mnuEditCoordGM->trigger();
    EXPECT_TRUE(w.mnuEditCoordGM->isChecked());
    EXPECT_FALSE(w.mnuEditCoordDec->isChecked());
}

TEST_F(FrmMapEditView, CopyDataPutsTheSummaryLinesOnTheClipboard)
{
    FrmMap& w = loadedWindow();
    w.mnuEditCopyText_Click();
    // With no file open the copy still happens once and leaves an empty text on the clipboard.
    EXPECT_EQ(board.textsSet, 1);
    EXPECT_EQ(board.heldText, "");

    auto group = workRecord("a.rpt");
    group->resumen()->addProperty("Superficie:", "12,5", "ha");
    group->resumen()->addProperty("Dosis media:", "100", "");
    w.addFile(group, true, false);
    w.loadFileList(false);
    w.mnuEditCopyText_Click();
    // Name, value and unit are joined by single spaces and each line ends in CR LF. An empty unit
    // therefore leaves a space after 100.
    EXPECT_EQ(board.heldText, "Superficie: 12,5 ha\r\nDosis media: 100 \r\n");
}

TEST_F(FrmMapEditView, DrawingFlagsAreSetSavedAndRedrawn)
{
    FrmMap& w = loadedWindow();
    // The command flips the flag, so the checks below hold only if it starts out true.
    ASSERT_TRUE(DrawingSettings::g_drawAll);
    // The starting value is not assumed: the border checks compare with it and with its opposite.
    const bool borders = DrawingSettings::g_drawBorders;

    settings.writes.clear();
    EXPECT_TRUE(redraws(w, [&] { w.mnuEditDrawAll->trigger(); }));
    // The item's mark is the reverse of the flag: checked means that g_drawAll is false.
    EXPECT_TRUE(w.mnuEditDrawAll->isChecked());
    EXPECT_FALSE(DrawingSettings::g_drawAll);
    EXPECT_TRUE(redraws(w, [&] { w.mnuEditDrawAll_Click(); }));
    EXPECT_TRUE(DrawingSettings::g_drawAll);
    // Unlike the dotted and border flags below, this one is not written to the settings, even
    // after two changes.
    EXPECT_TRUE(settings.writes.empty());

    EXPECT_TRUE(redraws(w, [&] { w.mnuEditDoted_Click(); }));
    EXPECT_TRUE(DrawingSettings::g_drawDotted);
    // Flags are stored as the words True and False.
    EXPECT_EQ(stored("DrawDotted"), QString("True"));
    w.mnuEditDoted_Click();
    EXPECT_FALSE(DrawingSettings::g_drawDotted);
    EXPECT_EQ(stored("DrawDotted"), QString("False"));

    EXPECT_TRUE(redraws(w, [&] { w.mnuEditDrawBorder_Click(); }));
    EXPECT_EQ(DrawingSettings::g_drawBorders, !borders);
    EXPECT_EQ(stored("DrawBorders"), borders ? QString("False") : QString("True"));
    w.mnuEditDrawBorder_Click();
    EXPECT_EQ(DrawingSettings::g_drawBorders, borders);

    // The speed labels follow their item; nothing is redrawn.
    EXPECT_FALSE(redraws(w, [&] { w.mnuEditViewVel_Click(); }));
    EXPECT_FALSE(w.lblVelo->isHidden());
    EXPECT_FALSE(w.velo->isHidden());
    // A second activation, now through the menu item, hides the labels again.
    w.mnuEditViewVel->trigger();
    EXPECT_TRUE(w.lblVelo->isHidden());
    EXPECT_TRUE(w.velo->isHidden());
}

// Covers the limits of the width prompt. A width above 200 is cut to 200, zero is refused with a
// message, and an empty text or Cancel leaves the tracks at 10 without one.
TEST_F(FrmMapEditView, WorkingWidthGoesToEveryTrack)
{
    struct Case {
        std::optional<QString> answer;
        bool refused;
        float width; // of every point afterwards
    };
    // "000" is refused like "0", so it is the number that counts and not the text. 250 and 200
    // both end at 200: the first is cut, the second is the largest width accepted.
    const Case cases[] = {
        {QString("12"), false, 12}, {QString("250"), false, 200}, {QString("200"), false, 200},
        {QString("0"), true, 10},   {QString("000"), true, 10},   {QString(""), false, 10},
        {std::nullopt, false, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer ? c.answer->toStdString() : "cancel");
        FrmMap& w = loadedWindow();
        auto first = workRecord("a.rpt");
        auto second = workRecord("b.rpt");
        // A file without tracks stands between the two records, so the command must pass over it
        // and still reach the second one.
        auto empty = std::make_shared<FileGphGroup>();
        empty->FileName = "vacío";
        w.addFile(first, true, false);
        w.addFile(empty, false, false);
        w.addFile(second, true, false);
        answerPrompt(c.answer);
        if (c.refused)
            messages.expect(MessageAnswer::Ok, "La trocha debe ser mayor que 0.");
        const bool redrawn = redraws(w, [&] { w.mnuEditTrocha_Click(); });

        EXPECT_EQ(promptText, "Ingrese la nueva trocha (mts)");
        EXPECT_EQ(promptTitle, "Fieldora");
        EXPECT_EQ(promptDefault, "20");
        EXPECT_TRUE(promptNumeric);
        EXPECT_EQ(widthsOf(first), std::vector<float>(3, c.width));
        EXPECT_EQ(widthsOf(second), std::vector<float>(3, c.width));
        // Each accepted answer in the table gives a width other than the starting 10, so a changed
        // width and a redraw must go together.
        EXPECT_EQ(redrawn, c.width != 10);
        // The next case needs a new window and an empty list, or the files of this one would still
        // be open.
        FrmMap::destroyInstance();
        fileFormats::clearFileList();
    }
}

// "12,5" or "12.5" typed key by key into the width prompt sets 12 m, never
// 125 m, in each of the window's languages, and the error area the summary
// shows afterwards is the one of 12 m.
TEST_F(FrmMapEditView, ADecimalTypedIntoTheWidthPromptIsNeverTenTimesTheWidth)
{
    struct Language {
        // Kept as text because it goes into the settings as it stands.
        const char* setting; // of "language"
        const char* separator;
        const char* hint;
    };
    const Language languages[] = {
        {"10", ",", "Solo se pueden escribir números enteros"},
        {"22", ",", "Só é possível digitar números inteiros"},
        {"9", ".", "Only whole numbers can be typed here"},
    };
    // What one run leaves behind, as plain values, so that it can be compared after its window is
    // gone.
    struct Outcome {
        std::vector<float> widths;
        std::string errorArea;
        QString hint;
    };
    // Runs the whole sequence in a window of its own: a job with a 10 metre width, the text typed
    // into the prompt, then the error map switched on. The caller compares the outcomes of
    // different texts.
    auto changeWidth = [&](const Language& l, const QString& typed) {
        // Language and separator are set before the window is asked for, so that both are in place
        // when it is built.
        settings.values = {{"language", l.setting}};
        services.fake.separator = l.separator;
        FrmMap& w = loadedWindow();
        // Half the set dose everywhere: the whole track is in error.
        auto job = workRecord("a.rpt", 10, 50);
        w.addFile(job, true, false);
        w.loadFileList(false);
        Outcome out;
        forms.expectDialog<frmInput>([&](frmInput& f) {
            // Typed key by key and not set as a text, so that the prompt can turn down single
            // keys. The hint is read before the dialog is accepted, while it is still shown.
            typeKeys(f.txt, typed);
            out.hint = f.lblHint->text();
            f.cmdAccept->click();
        });
        // The callback above runs inside this call, so out.hint is filled when it returns.
        w.mnuEditTrocha_Click();
        w.mnuColorErrorMap->trigger();
        out.widths = widthsOf(job);
        // If the summary has no such row, errorArea stays empty and the assertion on the whole
        // number's outcome fails.
        for (int i = 0; i < job->resumen()->count(); ++i)
            if (job->resumen()->property(i) == "Hectareas Error")
                out.errorArea = job->resumen()->value(i);
        FrmMap::destroyInstance();
        fileFormats::clearFileList();
        return out;
    };
    for (const Language& l : languages) {
        SCOPED_TRACE(l.setting);
        const Outcome whole = changeWidth(l, "12");
        ASSERT_EQ(whole.widths, std::vector<float>(3, 12));
        ASSERT_FALSE(whole.errorArea.empty());
        // Shows that the error area depends on the width. Otherwise the equal areas below would
        // prove nothing.
        EXPECT_NE(changeWidth(l, "125").errorArea, whole.errorArea);
        // Both separators are tried in each language. If only the separator were dropped, 12,5
        // would become 125; the 5 after it has to be refused as well.
        for (const char* typed : {"12,5", "12.5"}) {
            const Outcome decimal = changeWidth(l, typed);
            EXPECT_EQ(decimal.widths, whole.widths) << typed;
            EXPECT_EQ(decimal.errorArea, whole.errorArea) << typed;
            EXPECT_EQ(decimal.hint, QString::fromUtf8(l.hint)) << typed;
        }
    }
}

TEST_F(FrmMapEditView, EditSummaryOpensTheEditorOfTheSelectedFile)
{
    FrmMap& w = loadedWindow();
    // Before the editors library is there, and with no file selected, nothing happens.
    w.mnuEditWrk_Click();
    // Declared only now, so the command above ran with no editors registered. From here on they
    // exist, but no file is selected yet.
    RecordingEditors editors;
    w.mnuEditWrk_Click();
    w.DataList_DblClick();
    EXPECT_TRUE(editors.edited.empty());
    EXPECT_TRUE(editors.workEditorOwners.empty());

    auto group = workRecord("a.rpt");
    group->resumen()->addProperty("Superficie:", "12,5", "ha");
    w.addFile(group, true, false);
    w.loadFileList(false);
    // Changes the summary in place as the real form would: the old rows go and two new ones come
    // in.
    editors.onEdit = [](FileProperties& props) {
        props.clear();
        props.addProperty("Lote:", "7", "");
        props.addProperty("Superficie:", "12,5", "ha");
    };
    w.mnuEditWrk_Click();
    ASSERT_EQ(editors.edited.size(), 1u);
    // The same address, so the editor works on the file's own summary and its changes need no
    // copying back.
    EXPECT_EQ(editors.edited[0], group->resumen().get());
    // Two rows instead of the former one show that the window filled its list again after the
    // editor closed.
    ASSERT_EQ(w.DataList->topLevelItemCount(), 2);
    EXPECT_EQ(w.DataList->topLevelItem(0)->text(0), "Lote:");
    EXPECT_EQ(w.DataList->topLevelItem(1)->text(1), "12,5 ha");

    // A double-click on the summary list does the same.
    w.show();
    QApplication::processEvents();
    QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // Item views receive mouse events on their viewport, so the event goes there and not to the
    // list widget itself.
    QApplication::sendEvent(w.DataList->viewport(), &twice);
    EXPECT_EQ(editors.edited.size(), 2u);

    // The file stays open but its row is no longer selected: the summary list
    // still shows its rows, yet there is no selected file to edit.
    w.fileList->clearSelection();
    // Called directly, so the window takes over the cleared selection without a real click.
    w.fileList_Click();
    ASSERT_EQ(fileFormats::g_selectedFile, nullptr);
    ASSERT_GT(w.DataList->topLevelItemCount(), 0);
    w.mnuEditWrk_Click();
    w.DataList_DblClick();
    EXPECT_EQ(editors.edited.size(), 2u);
    EXPECT_TRUE(editors.workEditorOwners.empty());
}

TEST_F(FrmMapEditView, SummaryFromAWorkFileIsEditedThereAndReadAgain)
{
    FrmMap& w = loadedWindow();
    RecordingEditors editors;
    const std::filesystem::path wrk = TestEnvironment::makeTempFolder("wrk") / "Wrk01.txt";
    // Each line holds name, value and unit in quotes, separated by commas.
    TestEnvironment::writeFile(wrk, "\"Piloto:\",\"Gómez\",\"\"\r\n");
    auto group = workRecord("Log01.skv");
    // Reading the summary from a work file is what leads the window to the path asserted below.
    // That path makes the edit command open the work summary editor and not the form for
    // properties.
    fileFormats::loadWrkProperties(wrk.string(), *group->resumen());
    w.addFile(group, true, false);
    w.loadFileList(false);
    ASSERT_EQ(w.workFilePath, wrk.string());

    // Plays the editor by rewriting the file on disk. The summary in memory is left alone, so new
    // rows can only come from reading the file again.
    editors.onWorkEdit = [&] {
        TestEnvironment::writeFile(wrk, "\"Piloto:\",\"Pérez\",\"\"\r\n\"Hectareas:\",\"40\",\"ha\"\r\n");
    };
    w.mnuEditWrk_Click();
    EXPECT_EQ(editors.workEditorOwners, std::vector<QWidget*>{&w});
    EXPECT_TRUE(editors.edited.empty());
    ASSERT_EQ(w.DataList->topLevelItemCount(), 2);
    // The second column joins value and unit with a space, and the unit is empty here.
    EXPECT_EQ(w.DataList->topLevelItem(0)->text(1), "Pérez ");
    // Two, not three: reading again replaces the old rows instead of adding to them.
    EXPECT_EQ(group->resumen()->count(), 2);
}

TEST_F(FrmMapEditView, NewBoundaryOpensTheEditorOnAnEmptyOne)
{
    FrmMap& w = loadedWindow();
    {
        // Without the editors library, what a release build does: nothing.
        ScopedMissingServices missing;
        w.mnuEditNewLote_Click();
        // The command notes which service it lacked and carries on. The block ends before the
        // recording editors are created, so the two do not overlap.
        EXPECT_EQ(missing.used, std::vector<std::string>{"the editor forms"});
    }
    RecordingEditors editors;
    w.mnuEditNewLote_Click();
    // Exactly one call, with a null file: there is no boundary yet to edit.
    EXPECT_EQ(editors.boundaries, std::vector<FilePtr>{nullptr});
}

// Each command must move only the selected file, keep it selected and show the new order in the
// list widget.
TEST_F(FrmMapEditView, FileContextMenuMovesTheSelectedFile)
{
    struct Case {
        void (FrmMap::*command)();
        const char* selected;
        std::vector<std::string> order;
    };
    // Includes the edges: moving the first file up or the last one down leaves the order alone,
    // yet the map is still redrawn.
    const Case cases[] = {
        {&FrmMap::mnuFileContextUp_Click, "b", {"b", "a", "c"}},
        {&FrmMap::mnuFileContextUp_Click, "a", {"a", "b", "c"}},
        {&FrmMap::mnuFileContextDown_Click, "b", {"a", "c", "b"}},
        {&FrmMap::mnuFileContextDown_Click, "c", {"a", "b", "c"}},
        {&FrmMap::mnuFileContextUpMost_Click, "c", {"c", "a", "b"}},
        {&FrmMap::mnuFileContextDownMost_Click, "a", {"b", "c", "a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.selected));
        FrmMap& w = loadedWindow();
        for (const char* name : {"a", "b", "c"})
            w.addFile(workRecord(name), true, false);
        // The selection is set in the global by name, and the list is then rebuilt from it.
        for (int i = 0; i < fileFormats::g_fileCount; ++i)
            if (fileFormats::g_files[std::size_t(i)]->name() == c.selected)
                fileFormats::g_selectedFile = fileFormats::g_files[std::size_t(i)];
        w.loadFileList(true);
        EXPECT_TRUE(redraws(w, [&] { (w.*c.command)(); }));
        EXPECT_EQ(listedNames(), c.order);
        EXPECT_EQ(fileFormats::g_selectedFile->name(), c.selected);
        ASSERT_EQ(w.fileList->topLevelItemCount(), 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(w.fileList->topLevelItem(i)->text(0).toStdString(), c.order[std::size_t(i)]);
        // The highlighted row must follow the file to its new place and not stay at the old
        // position.
        EXPECT_EQ(w.fileList->currentItem()->text(0).toStdString(), c.selected);
        FrmMap::destroyInstance();
        fileFormats::clearFileList();
    }

    // "Mover último" on the only file leaves the list as it is and redraws.
    FrmMap& w = loadedWindow();
    w.addFile(workRecord("solo"), true, false);
    w.loadFileList(false);
    EXPECT_TRUE(redraws(w, [&] { w.mnuFileContextDownMost_Click(); }));
    EXPECT_EQ(listedNames(), std::vector<std::string>{"solo"});

    // "Descargar" takes the selected file out.
    w.addFile(workRecord("otro"), true, false);
    // Adding a file does not change the selection, so it is still "solo" that gets removed.
    w.loadFileList(true);
    w.mnuFileContextRemove_Click();
    EXPECT_EQ(listedNames(), std::vector<std::string>{"otro"});
}

TEST_F(FrmMapEditView, MergingBoundariesAddsOneMergedBoundaryInFront)
{
    FrmMap& w = loadedWindow();
    // Without a boundary there is nothing to merge.
    w.addFile(workRecord("a.rpt"), true, false);
    w.mnuEditFusionar_Click();
    EXPECT_EQ(listedNames(), std::vector<std::string>{"a.rpt"});

    // Builds a file with one rectangle, 0.01 degrees on each side, from its western edge. The four
    // corners are given once, with no repeated closing point.
    auto boundary = [](double west, const std::string& text) {
        auto lote = std::make_shared<GphLote>();
        for (auto [x, y] : {std::pair{west, -33.0}, {west + 0.01, -33.0}, {west + 0.01, -33.01}, {west, -33.01}})
            lote->addPoint(x, y);
        lote->descripcion = text;
        auto group = std::make_shared<FileGphGroup>();
        group->FileName = text;
        group->addGph(lote);
        return group;
    };
    w.addFile(boundary(-60.0, "Norte"), true, false);
    // Overlaps the first rectangle by 0.005 degrees, as that one ends at -59.99. The space after
    // the name is there to show that the merge trims descriptions.
    w.addFile(boundary(-59.995, "Sur "), true, false);
    EXPECT_TRUE(redraws(w, [&] { w.mnuEditFusionar_Click(); }));

    // The merged boundary comes first and both originals stay in the list.
    EXPECT_EQ(listedNames(), (std::vector<std::string>{"Fusionado", "a.rpt", "Norte", "Sur "}));
    auto merged = std::dynamic_pointer_cast<GphLote>(fileFormats::g_files[0]->gphList().front());
    ASSERT_TRUE(merged);
    // Each description follows a line break, the first one too.
    EXPECT_EQ(merged->descripcion, "\r\nNorte\r\nSur");
    // Starting values beyond what the points can hold: all the longitudes lie between -180 and 0,
    // so the first point replaces both.
    double west = 0, east = -180;
    for (long i = 0; i < merged->getPointCnt(); ++i) {
        west = std::min(west, merged->getPointX(i));
        east = std::max(east, merged->getPointX(i));
    }
    EXPECT_NEAR(west, -60.0, 1e-9);
    // The second rectangle's eastern edge: -59.995 + 0.01 = -59.985. The merged shape thus spans
    // 0.015 degrees, not the 0.01 of either part.
    EXPECT_NEAR(east, -59.985, 1e-9);
    EXPECT_EQ(w.fileList->topLevelItemCount(), 4);
}
