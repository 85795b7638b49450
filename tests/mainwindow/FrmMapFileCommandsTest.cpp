// Opening, saving under a new name, the picture on the clipboard and as a
// bitmap, the exports and RPT to text.

#include "FrmMapFileCommandsFixture.h"

// The dialog is opened from the toolbar with no file loaded and then from the menu with one, and
// canAdd is expected to be false first and true afterwards. Cancelling the second dialog must
// leave the loaded file as it is.
TEST_F(FrmMapFileCommands, OpenAndTheToolbarOpenButtonRunTheOpenDialog)
{
    FrmMap& w = loadedWindow();
    settings.setValue(QStringLiteral("OpenPath"), QString::fromStdString(folder.string()));
    fs::copy_file(sample("seeding.rpt"), folder / "job.rpt");
    // The lambda is queued first because the click does not return until the modal dialog closes;
    // it plays the user inside the dialog. The folder holds job.rpt alone, so the top item of the
    // list is that file.
    forms.expectDialog<frmOpen>([&](frmOpen& dialog) {
        EXPECT_FALSE(dialog.canAdd);
        dialog.fileList->setCurrentItem(dialog.fileList->topLevelItem(0));
        dialog.fileList_Click();
        dialog.cmdOpen_Click();
    });
    w.Toolbar1_ButtonClick(w.button(QStringLiteral("open")));
    ASSERT_EQ(fileFormats::g_fileCount, 1);
    EXPECT_EQ(fileFormats::g_files[0]->path(), (folder / "job.rpt").string());
    EXPECT_FALSE(frmOpen::isLoaded());

    forms.expectDialog<frmOpen>([&](frmOpen& dialog) {
        EXPECT_TRUE(dialog.canAdd);
        dialog.CmdCancel_Click();
    });
    w.mnuFileOpen_Click();
    EXPECT_EQ(fileFormats::g_fileCount, 1);
}

// The first case fails after the preview has already replaced the map's files and rebuilt the
// colour scale. The legend is edited away from its defaults beforehand, since a scale that was
// merely rebuilt from the data would otherwise look like one that was restored.
TEST_F(FrmMapFileCommands, AFileThatFailsToOpenPutsBackTheFilesSetAsideAndTheLegendAsEditedWithAMessage)
{
    FrmMap& w = loadedWindow();
    w.loadFile(sample("seeding.rpt"), true, true, true);
    const QString title = w.windowTitle();
    ColorScaleViewer& legend = *w.ColorClass;
    ASSERT_EQ(legend.getScale(), w.defaultColorScale());

    // The legend edited: two graded colours, red to blue, limits of 10 and
    // 500, and a class more.
    legend.mnuChangeColors->trigger();
    legend.Option1->click();
    // Boxes 0 and 2 hold the two ends of the gradation. Each answers a mouse release by opening
    // the colour dialog, so the colour is queued before the event is sent.
    for (auto [box, colour] : {std::pair{0, QColor(255, 0, 0)}, std::pair{2, QColor(0, 0, 255)}}) {
        dialogs.expectColor(colour);
        QWidget* target = legend.picColor[std::size_t(box)];
        const QPointF at(5, 5);
        QMouseEvent up(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                       Qt::NoModifier);
        QApplication::sendEvent(target, &up);
    }
    legend.cmdAccept->click();
    for (const char* limit : {"10", "500"})
        forms.expectDialog<frmInput>([limit](frmInput& prompt) {
            prompt.txt->setText(QString::fromLatin1(limit));
            prompt.cmdAccept->click();
        });
    legend.mnuChangeExtremes->trigger();
    legend.mnuAdd->trigger();
    // Six classes share the span from 10 to 500, so each is 490 / 6 = 81.67 wide: the first ends
    // at 91.67, shown as 92, and the last starts at 418.33, shown as 418. The reference is kept
    // through both failing opens and compared after each.
    const ColorScale& scale = *w.defaultColorScale();
    ASSERT_EQ(scale.count(), 6);
    const QStringList rows = legendRows(w);
    ASSERT_EQ(rows.front(), QStringLiteral("10 - 92 "));
    ASSERT_EQ(rows.back(), QStringLiteral("418 - 500 "));
    std::vector<long> colours;
    for (int i = 0; i < scale.count(); ++i)
        colours.push_back(scale.getClass(i)->color);
    // Red is in the lowest byte of a colour value and blue in the third: pure red is 255 and pure
    // blue 255 * 65536 = 16711680.
    ASSERT_EQ(colours.front(), 255);
    ASSERT_EQ(colours.back(), 16711680);

    settings.setValue(QStringLiteral("OpenPath"), QString::fromStdString(folder.string()));
    const fs::path job = folder / "job.rpt";
    struct Case {
        const char* what;
        bool deleted; // else refused: random bytes of a work record's size
        std::string message;
    };
    const Case cases[] = {
        {"shown in the map, deleted before Open", true, "No se encuentra el archivo: " + job.string()},
        {"no work record", false, "El archivo no es un registro de trabajo: " + job.string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.deleted) {
            fs::copy_file(sample("old8.rpt"), job, fs::copy_options::overwrite_existing);
        } else {
            // Multiplying the index and taking middle bits gives bytes that look random yet are
            // the same on each run: index 0 gives 0x00, and index 1 gives 2654435761 >> 13 =
            // 324027, whose low byte is 0xBB.
            std::string noise(64 * 1024, '\0');
            for (std::size_t i = 0; i < noise.size(); ++i)
                noise[i] = char((i * 2654435761u) >> 13);
            TestEnvironment::writeFile(job, noise);
        }
        forms.expectDialog<frmOpen>([&](frmOpen& dialog) {
            // "Previsualizar": the clicked file is shown alone in the map.
            dialog.comboPrev->setCurrentIndex(1);
            dialog.comboPrev_Click();
            dialog.fileList->setCurrentItem(dialog.fileList->topLevelItem(0));
            dialog.fileList_Click();
            if (c.deleted) {
                // The preview built the scale of what it shows.
                EXPECT_EQ(fileFormats::g_files.at(0)->path(), job.string());
                EXPECT_NE(w.defaultColorScale()->count(), 6);
                // Deleted only after the preview has read it, so Open is the step that finds it
                // missing.
                fs::remove(job);
            }
            dialog.cmdOpen_Click();
        });
        messages.expect(MessageAnswer::Ok, c.message);
        w.mnuFileOpen_Click();
        ASSERT_EQ(fileFormats::g_fileCount, 1);
        EXPECT_EQ(fileFormats::g_files[0]->path(), sample("seeding.rpt"));
        ASSERT_EQ(w.fileList->topLevelItemCount(), 1);
        EXPECT_EQ(w.fileList->topLevelItem(0)->text(0), QStringLiteral("seeding.rpt"));
        EXPECT_EQ(w.windowTitle(), title);
        EXPECT_TRUE(w.mnuFilePrint->isEnabled());

        EXPECT_EQ(legend.getScale(), w.defaultColorScale());
        EXPECT_EQ(legendRows(w), rows);
        ASSERT_EQ(scale.count(), 6);
        for (int i = 0; i < scale.count(); ++i)
            EXPECT_EQ(scale.getClass(i)->color, colours[std::size_t(i)]) << i;
        EXPECT_EQ(scale.colorMid, -1);
        EXPECT_TRUE(scale.allowChange);
        EXPECT_TRUE(w.colorScaleShown());
        EXPECT_EQ(w.selectedChannel(), 0);
    }
}

// The chosen name only supplies a number for the summary's copy: Log07.skv gives Wrk07.txt, and no
// .skv file is written. An upper-case LOG09.skv gives Wrk09.txt in the same way.
TEST_F(FrmMapFileCommands, SaveAsCopiesTheSummaryFileUnderTheChosenName)
{
    FrmMap& w = loadedWindow();
    w.loadFile(sample("seeding.rpt"), true, true, true);
    const fs::path summary = folder / "Wrk03.txt";
    TestEnvironment::writeFile(summary, "\"Area:\",\"12\",\"ha\"\r\n");
    const fs::path target = folder / "out";
    fs::create_directories(target);
    TestEnvironment::writeFile(target / "Wrk09.txt", "old");
    w.fileFolder = folder.string();

    struct Case {
        const char* chosen;  // "" cancels
        const char* summary; // the entry's summary file, "" none
        const char* written; // the file expected to hold the summary, "" none
    };
    const Case cases[] = {
        {"Log07.skv", "Wrk03.txt", "Wrk07.txt"},
        {"LOG09.skv", "Wrk03.txt", "Wrk09.txt"}, // an existing copy is replaced
        {"Log11.skv", "", ""},
        {"", "Wrk03.txt", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        // An empty workFilePath stands for an entry without a summary; the dialog is still shown,
        // but nothing is copied.
        w.workFilePath = *c.summary ? (folder / c.summary).string() : "";
        if (*c.chosen)
            dialogs.expectSaveFile(QString::fromStdString((target / c.chosen).string()));
        else
            dialogs.expectCancel(ScriptedCommonDialogs::Kind::SaveFile);
        w.mnuFileSaveas_Click();
        const FileDialogRequest& request = dialogs.calls.back().file;
        EXPECT_EQ(request.title, QStringLiteral("Guardar como..."));
        EXPECT_EQ(request.filter, QStringLiteral("Archivos de Skyvane (*.skv)|*.skv"));
        EXPECT_EQ(request.initDir.toStdString(), folder.string());
        EXPECT_FALSE(request.overwritePrompt);
        if (*c.written) {
            EXPECT_EQ(contentOf(target / c.written), contentOf(summary));
        }
    }
    // Checked again after the loop, so that the cases without a summary and with a cancel are seen
    // to have left the earlier copy alone.
    EXPECT_EQ(contentOf(target / "Wrk09.txt"), contentOf(summary));
    EXPECT_FALSE(fs::exists(target / "Wrk11.txt"));
    // Nothing but the two summaries and the tracker names chosen ever landed there.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(target))
        names.push_back(entry.path().filename().string());
    // A directory iterator gives entries in no set order, so the names are sorted before they are
    // compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Wrk07.txt", "Wrk09.txt"}));

    // A folder that is gone is reported, and the program folder is offered
    // instead of the gone preview folder.
    w.fileFolder = (folder / "gone").string();
    w.workFilePath = summary.string();
    dialogs.expectSaveFile(QString::fromStdString((folder / "missing" / "Log01.skv").string()));
    messages.expect(MessageAnswer::Ok);
    w.mnuFileSaveas_Click();
    EXPECT_EQ(dialogs.calls.back().file.initDir.toStdString(), programFolder.string());
    // The list has not been cleared since the test began, so a count of one also shows that the
    // four earlier cases raised no message.
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_NE(messages.shown[0].text.find((folder / "missing" / "Wrk01.txt").string()), std::string::npos);
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Exclamation);
}

TEST_F(FrmMapFileCommands, CopyImageBurnsTheScaleBarInAndPutsThePictureOnTheClipboard)
{
    FrmMap& w = loadedWindow();
    w.loadFile(sample("spraying.rpt"), true, true, true);
    // Pixel (40, 32) lies on the scale bar. It must differ from the drawing colour before the
    // copy, or finding that colour afterwards would prove nothing.
    const QColor fore = MapPicture::toQColor(DrawingSettings::colorValue(DrawingSettings::mapForecolor));
    ASSERT_NE(w.picture().image().pixelColor(40, 32), fore);

    w.mnuEditCopy_Click();
    EXPECT_EQ(board.clears, 1);
    EXPECT_EQ(board.imagesSet, 1);
    ASSERT_EQ(board.heldImage.size(), w.picture().image().size());
    EXPECT_EQ(board.heldImage.pixelColor(40, 32), fore);
    // The window's own picture equals the copy, so the bar was drawn into that picture and stays
    // there after the command.
    EXPECT_EQ(board.heldImage, w.picture().image());

    w.Toolbar1_ButtonClick(w.button(QStringLiteral("copy")));
    EXPECT_EQ(board.imagesSet, 2);
}

// Nothing runs the copy command here, so the picture has no bar burnt in, and the file is compared
// with that same picture.
TEST_F(FrmMapFileCommands, ExportAsBitmapWritesThePictureWithoutTheScaleBar)
{
    FrmMap& w = loadedWindow();
    w.loadFile(sample("seeding.rpt"), true, true, true);
    const fs::path bmp = folder / "map.bmp";
    // The spaces round the path must be trimmed: the file is read back below under the bare name.
    // Filters are counted from 1, so 3 is the entry at index 2 of the parsed list, the bitmap.
    dialogs.expectSaveFile(QString::fromStdString("  " + bmp.string() + " "), 3);
    w.mnuFileExport_Click();

    const FileDialogRequest& request = dialogs.calls.back().file;
    EXPECT_EQ(request.title, QStringLiteral("Exportar a..."));
    EXPECT_EQ(request.initDir.toStdString(), programFolder.string() + "/");
    EXPECT_FALSE(request.overwritePrompt);
    const QList<FileFilter> filters = parseFileFilter(request.filter);
    ASSERT_EQ(filters.size(), 6);
    EXPECT_EQ(filters[2].label, QStringLiteral("Mapa de Bits (*.bmp)"));
    EXPECT_EQ(filters[0].patterns, QStringList{"*.shp"});

    QImage written(QString::fromStdString(bmp.string()), "BMP");
    ASSERT_FALSE(written.isNull());
    // Both sides go through RGB32 because QImage compares the format as well as the pixels, and a
    // bitmap read from disk may come back in another format than the picture's.
    EXPECT_EQ(written.convertToFormat(QImage::Format_RGB32), w.picture().image().convertToFormat(QImage::Format_RGB32));
    EXPECT_EQ(stored("ExportPath"), QString::fromStdString(folder.string() + "/"));
    EXPECT_TRUE(shell.opened.isEmpty());
}

TEST_F(FrmMapFileCommands, ABitmapThatCannotBeWrittenIsReportedAndTheOldFileKept)
{
    FrmMap& w = loadedWindow();
    const fs::path old = folder / "old.bmp";
    TestEnvironment::writeFile(old, "the old picture");
    struct Case {
        fs::path target;
        bool emptyPicture;
    };
    // The first target has no folder to be written in; the second is an existing file, but the
    // picture has no size and cannot be saved as a bitmap. The empty picture comes last because
    // the resize is not undone.
    const Case cases[] = {{folder / "no such folder" / "map.bmp", false}, {old, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.string());
        if (c.emptyPicture)
            w.picture().resize(0, 0);
        settings.setValue(QStringLiteral("ExportPath"), QStringLiteral("/kept/"));
        dialogs.expectSaveFile(QString::fromStdString(c.target.string()), 3);
        messages.expect(MessageAnswer::Ok);
        w.mnuFileExport_Click();
        ASSERT_FALSE(messages.shown.empty());
        EXPECT_NE(messages.shown.back().text.find(c.target.string()), std::string::npos);
        EXPECT_EQ(messages.shown.back().icon, MessageIcon::Exclamation);
        // The folder of a failed export is not where the next one starts.
        EXPECT_EQ(stored("ExportPath"), QStringLiteral("/kept/"));
    }
    // A failed export must neither create the missing folder nor touch the old file, and the loop
    // below checks that no partly written file is left beside it.
    EXPECT_FALSE(fs::exists(folder / "no such folder"));
    EXPECT_EQ(contentOf(old), "the old picture");
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename(), "old.bmp");
}

// One map of two files goes first to missing services and then, case by case, to the recording
// fake. Each case checks what the writer got, what the shell opened and which folder was
// remembered.
TEST_F(FrmMapFileCommands, ExportHandsEveryGraphicToTheWriterOfTheChosenFilter)
{
    FrmMap& w = loadedWindow();
    w.loadFile(sample("seeding.rpt"), true, true, true);
    // The third argument is false here, and seeding.rpt stays open beside this file; the count
    // below needs the graphics of both.
    w.loadFile(sample("spraying.rpt"), true, false, true);
    const std::size_t graphics = w.getGphList().size();
    ASSERT_EQ(graphics, fileFormats::g_files[0]->gphList().size() + fileFormats::g_files[1]->gphList().size());

    {
        // No writers yet: in a release build the writer filters do nothing at all.
        ScopedMissingServices missing;
        dialogs.expectSaveFile(QString::fromStdString((folder / "fields.shp").string()), 1);
        w.mnuFileExport_Click();
        EXPECT_FALSE(fs::exists(folder / "fields.shp"));
        EXPECT_EQ(missing.used, std::vector<std::string>{"the export services"});
    }

    RecordingExport writers;
    // name is what the user picks and passed is what the writer should receive, both relative to
    // the test folder. A KML success asks before opening the file, a text success opens it without
    // asking, and a shapefile success opens nothing.
    struct Case {
        const char* name;
        int filter;
        bool succeeds;
        MessageAnswer openKml; // Cancel: no question expected
        const char* what;
        const char* passed;
        const char* decSep;
        bool opened;
    };
    const Case cases[] = {
        {"fields.shp", 1, true, MessageAnswer::Cancel, "polygons", "fields", "", false},
        // Only a trailing ".shp", in any case, leaves the name the user chose.
        {"fields.xyz1", 1, true, MessageAnswer::Cancel, "polygons", "fields.xyz1", "", false},
        {"fields.SHP", 1, true, MessageAnswer::Cancel, "polygons", "fields", "", false},
        {"out/abc", 1, true, MessageAnswer::Cancel, "polygons", "out/abc", "", false},
        {"dots.shp", 2, true, MessageAnswer::Cancel, "points", "dots", "", false},
        {"job.kml", 4, true, MessageAnswer::Yes, "kml", "job.kml", "", true},
        {"job.kml", 4, true, MessageAnswer::No, "kml", "job.kml", "", false},
        {"job.txt", 5, true, MessageAnswer::Cancel, "txt", "job.txt", ".", true},
        {"job.txt", 6, true, MessageAnswer::Cancel, "txt", "job.txt", ",", true},
        {"job.txt", 6, false, MessageAnswer::Cancel, "txt", "job.txt", ",", false},
        {"job.kml", 4, false, MessageAnswer::Cancel, "kml", "job.kml", "", false},
        {"fields.shp", 1, false, MessageAnswer::Cancel, "polygons", "fields", "", false},
        {"dots.SHP", 2, false, MessageAnswer::Cancel, "points", "dots", "", false},
    };
    const std::string full = "no queda espacio en el disco";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.filter) + (c.succeeds ? "" : " failing"));
        writers.answer = c.succeeds;
        writers.calls.clear();
        shell.opened.clear();
        // The stored folder is a marker, set again before each case. It differs from the test
        // folder, so it shows whether the command stored a new one.
        settings.setValue(QStringLiteral("ExportPath"), QStringLiteral("/kept/"));
        const std::string path = (folder / c.name).string();
        dialogs.expectSaveFile(QString::fromStdString(path), c.filter);
        // The failing writer names the file it failed on; a shapefile's set
        // may fail on its table. One that names none stands for the chosen file.
        const bool namesNone = c.filter == 2;
        // In the case of dots.SHP with filter 2 the failure has an empty name, and the message is
        // expected to name dots.shp: the base name with a lower-case .shp added, not the spelling
        // that was chosen.
        const std::string failedOn = namesNone       ? (folder / "dots.shp").string()
                                     : c.filter == 1 ? (folder / "fields.dbf").string()
                                                     : path;
        writers.failed = {namesNone ? "" : failedOn, std::make_error_code(std::errc::no_space_on_device), ""};
        // At most one message is queued per case: the failure, or the question for a KML file. In
        // the other cases none is queued, so a message there would fail the test.
        if (!c.succeeds)
            messages.expect(MessageAnswer::Ok, "No se puede escribir el archivo: " + failedOn + " (" + full + ")");
        else if (c.openKml != MessageAnswer::Cancel)
            messages.expect(c.openKml, "Desea abrir el archivo exportado?\r\nDebe tener Google Earth instalado.");
        w.mnuFileExport_Click();
        ASSERT_EQ(writers.calls.size(), 1u);
        EXPECT_EQ(writers.calls[0].what, c.what);
        EXPECT_EQ(writers.calls[0].objects, graphics);
        EXPECT_EQ(writers.calls[0].name, (folder / c.passed).string());
        EXPECT_EQ(writers.calls[0].decSep, c.decSep);
        EXPECT_EQ(shell.opened, c.opened ? QStringList{QString::fromStdString(path)} : QStringList{});
        // Only a file written makes its folder the next start.
        EXPECT_EQ(stored("ExportPath"),
                  c.succeeds ? QString::fromStdString(General::getFolder(path)) : QStringLiteral("/kept/"));
    }

    // A cancel changes nothing, not even the stored folder.
    settings.setValue(QStringLiteral("ExportPath"), QStringLiteral("/kept/"));
    writers.calls.clear();
    dialogs.expectCancel(ScriptedCommonDialogs::Kind::SaveFile);
    w.mnuFileExport_Click();
    EXPECT_TRUE(writers.calls.empty());
    EXPECT_EQ(stored("ExportPath"), QStringLiteral("/kept/"));
}

// The real writers: whatever fails, the message names the file and the
// reason, the system's own words for what it refused and the window's
// language for the export's own reasons; the stored start folder stays.
TEST_F(FrmMapFileCommands, EveryExportFailureNamesTheFileAndItsReason)
{
    FrmMap& w = loadedWindow();
    ExportWiring wiring;
    setExportServices(&wiring);
    // The KML writer takes fixed parts of its output from the program folder. Stubs are enough, as
    // only failing exports are tested here.
    for (const char* include : {"kmlhead.inc", "kmlheadb.inc", "kmlPolyhead.inc", "kmlPolyend.inc", "kmlend.inc"})
        TestEnvironment::writeFile(programFolder / include, "<x/>\r\n");
    w.loadFile(sample("seeding.rpt"), true, true, true);
    const std::string noFolder = "no existe el archivo o la carpeta";
    const fs::path gone = folder / "gone";
    const std::string kmlend = (programFolder / "kmlend.inc").string();
    struct Case {
        const char* what;
        int filter;
        fs::path chosen;
        fs::path named;
        std::string reason;
    };
    // The first five cases fail on the folder. The last has an existing folder and fails on an
    // include, so its reason carries a second path: the message names the chosen file first and
    // then kmlend.inc with the system's reason.
    const std::vector<Case> cases = {
        {"polygons", 1, gone / "f.shp", gone / "f.shp", noFolder},
        {"points", 2, gone / "p.shp", gone / "p.shp", noFolder},
        {"kml", 4, gone / "k.kml", gone / "k.kml", noFolder},
        {"text", 5, gone / "t.txt", gone / "t.txt", noFolder},
        {"text with commas", 6, gone / "c.txt", gone / "c.txt", noFolder},
        {"kml without its last include", 4, folder / "k.kml", folder / "k.kml", kmlend + ": " + noFolder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the last case has another reason than the missing folder, and that picks it out
        // here. The include is not put back, so a case that needs it has to come earlier.
        if (c.reason != noFolder)
            fs::remove(kmlend);
        settings.setValue(QStringLiteral("ExportPath"), QStringLiteral("/kept/"));
        dialogs.expectSaveFile(QString::fromStdString(c.chosen.string()), c.filter);
        messages.expect(MessageAnswer::Ok,
                        "No se puede escribir el archivo: " + c.named.string() + " (" + c.reason + ")");
        w.mnuFileExport_Click();
        EXPECT_EQ(stored("ExportPath"), QStringLiteral("/kept/"));
        // k.kml could have been created, since its folder exists; the export must leave no
        // half-written file behind when it fails partway.
        EXPECT_FALSE(fs::exists(c.named));
    }
    EXPECT_FALSE(fs::exists(gone));

    // A field boundary beside the track has no points for the text export.
    const fs::path lot = folder / "norte.lot";
    TestEnvironment::writeFile(lot, "34.5,58.25\r\n34.5,58.26\r\n34.51,58.26\r\n");
    bool ok = false;
    // The boundary is added to the track already loaded, and one part without points is enough for
    // the whole text export to be refused.
    w.openLote(lot.string(), ok);
    ASSERT_TRUE(ok);
    struct Language {
        std::int32_t number;
        const char* cannotWrite;
        const char* reason;
    };
    const Language languages[] = {
        {StringTable::Spanish,
         "No se puede escribir el archivo: ", "una parte del mapa no tiene puntos que exportar en este formato"},
        {StringTable::Portuguese,
         "Não é possível escrever o arquivo: ", "uma parte do mapa não tem pontos para exportar neste formato"},
        {StringTable::English, "Cannot write the file: ", "a part of the map has no points to export in this format"},
    };
    const fs::path text = folder / "t.txt";
    for (const Language& l : languages) {
        SCOPED_TRACE(l.number);
        std::int32_t number = l.number;
        w.setLanguage(number);
        dialogs.expectSaveFile(QString::fromStdString(text.string()), 5);
        // Both halves of the message, the opening words and the reason, have to follow the
        // language set just before, without a reload of the map.
        messages.expect(MessageAnswer::Ok, l.cannotWrite + text.string() + " (" + l.reason + ")");
        w.mnuFileExport_Click();
        EXPECT_FALSE(fs::exists(text));
    }
    EXPECT_TRUE(shell.opened.isEmpty());
    EXPECT_EQ(stored("ExportPath"), QStringLiteral("/kept/"));
    // wiring is a local object, so the global pointer to it is cleared before it is destroyed.
    setExportServices(nullptr);
}

// RPT to text with the real writer: a text that cannot be written is named
// with its reason, and the stored text folder stays.
TEST_F(FrmMapFileCommands, RptToTextThatCannotWriteNamesTheFileAndKeepsTheFolder)
{
    FrmMap& w = loadedWindow();
    ExportWiring wiring;
    setExportServices(&wiring);
    const fs::path text = folder / "gone" / "job.txt";
    settings.setValue(QStringLiteral("ExportPath"), QStringLiteral("/kept/"));
    // Both dialogs and the message are scripted before the command runs, as it goes from picking
    // the record to the failed write in a single call.
    dialogs.expectOpenFile(QString::fromStdString(sample("seeding.rpt")));
    dialogs.expectSaveFile(QString::fromStdString(text.string()), 1);
    messages.expect(MessageAnswer::Ok,
                    "No se puede escribir el archivo: " + text.string() + " (no existe el archivo o la carpeta)");
    w.mnuFileExportRpt_Click();
    EXPECT_EQ(stored("ExportPath"), QStringLiteral("/kept/"));
    EXPECT_TRUE(shell.opened.isEmpty());
    setExportServices(nullptr);
}

// Two runs on one record: the first is cancelled at the text dialog, the second is carried
// through. Reading the record must not open it in the map, so the file count stays 0 and printing
// stays off.
TEST_F(FrmMapFileCommands, RptToTextReadsTheRecordAsideAndProposesItsTextName)
{
    FrmMap& w = loadedWindow();
    RecordingExport writers;
    // The upper-case extension shows that .RPT is replaced as well when job.txt is proposed as the
    // name of the text.
    const fs::path record = folder / "rpt" / "job.RPT";
    fs::create_directories(record.parent_path());
    fs::copy_file(sample("seeding.rpt"), record);

    // Cancelling the text dialog comes after the record was read.
    dialogs.expectOpenFile(QString::fromStdString(record.string()));
    dialogs.expectCancel(ScriptedCommonDialogs::Kind::SaveFile);
    w.mnuFileExportRpt_Click();
    // The record's folder is remembered even though the text dialog that follows is cancelled.
    EXPECT_EQ(stored("OpenPath"), QString::fromStdString(record.parent_path().string() + "/"));
    EXPECT_TRUE(writers.calls.empty());
    const FileDialogRequest& open = dialogs.calls[0].file;
    EXPECT_EQ(open.title, QStringLiteral("Seleccione el archivo RPT..."));
    EXPECT_EQ(open.initDir.toStdString(), programFolder.string() + "/");
    const FileDialogRequest& save = dialogs.calls[1].file;
    EXPECT_EQ(save.fileName, QStringLiteral("job.txt"));
    EXPECT_EQ(save.title, QStringLiteral("Exportar a..."));
    EXPECT_EQ(parseFileFilter(save.filter).size(), 2);

    dialogs.expectOpenFile(QString::fromStdString(record.string()));
    // This dialog has two filters, and the second gives the decimal comma, as filter 6 does in the
    // map's own export.
    dialogs.expectSaveFile(QString::fromStdString((folder / "job.txt").string()), 2);
    w.mnuFileExportRpt_Click();
    ASSERT_EQ(writers.calls.size(), 1u);
    EXPECT_EQ(writers.calls[0].decSep, ",");
    EXPECT_GT(writers.calls[0].objects, 0u);
    EXPECT_EQ(shell.opened, QStringList{QString::fromStdString((folder / "job.txt").string())});
    EXPECT_EQ(stored("ExportPath"), QString::fromStdString(folder.string() + "/"));
    // The record never entered the map.
    EXPECT_EQ(fileFormats::g_fileCount, 0);
    EXPECT_FALSE(w.mnuFilePrint->isEnabled());
}

// A work record of more channels than the program reads: the text export
// tells why it is not read, then that it could not export, and asks for no
// text file.
TEST_F(FrmMapFileCommands, RptToTextOfTooManyChannelsTellsWhyThenThatItFailed)
{
    FrmMap& w = loadedWindow();
    ExportWiring wiring;
    setExportServices(&wiring);
    // Five channels is one more than the limit of 4 named in the message.
    const std::string fiveChannels = consoleRecordOfChannels(5, 112);
    const fs::path five = folder / "five.rpt";
    TestEnvironment::writeFile(five, fiveChannels);
    messages.expect(MessageAnswer::Ok, "Esta versión de Fieldora no es compatible con archivos de mas de 4 columnas");
    messages.expect(MessageAnswer::Ok, "Error al exportar el archivo");
    dialogs.expectOpenFile(QString::fromStdString(five.string()));
    w.mnuFileExportRpt_Click();
    EXPECT_EQ(dialogs.calls.size(), 1u); // no text dialog
    ASSERT_EQ(messages.shown.size(), 2u);
    for (const auto& shown : messages.shown)
        EXPECT_EQ(shown.icon, MessageIcon::Exclamation);
    setExportServices(nullptr);
}

// A file that loading refuses as a work record is refused here too, with
// loading's message, before the text dialog, a header alone and random bytes
// after a sound header included; one
// that passes the check but holds no step fails as before. Either way nothing is written and the
// stored text folder stays.
TEST_F(FrmMapFileCommands, RptToTextRefusesWhatLoadingRefusesAndWritesNothing)
{
    FrmMap& w = loadedWindow();
    NoPrescriptionLibrary noPrescriptions;
    ExportWiring wiring;
    setExportServices(&wiring);
    const fs::path records = folder / "records";
    fs::create_directories(records);
    // The header of a one-channel seeding console and no point after it; then
    // one record, a point but no step.
    std::string headerOnly;
    // Each field is written as four bytes, lowest first, so 0x1A2B becomes 2B 1A 00 00 and the
    // eight fields make a header of 32 bytes. The same length is taken from the real files further
    // down.
    for (std::uint32_t field : {0x55AAu, 0x1A2Bu, 1u, 1u, 0u, 0u, 0u, 0u})
        for (int i = 0; i < 4; ++i)
            headerOnly += char((field >> (8 * i)) & 0xFF);
    std::string onePoint = headerOnly;
    const float lat = -34.5f, lon = -58.4f;
    // Eight more fields append one 32-byte record. The coordinates go through bit_cast so that the
    // float's bits are stored, not its value converted to an integer.
    for (const std::uint32_t field :
         {std::bit_cast<std::uint32_t>(lat), std::bit_cast<std::uint32_t>(lon), 80u, 80u, 50u, 0u, 1200u, 0u})
        for (int i = 0; i < 4; ++i)
            onePoint += char((field >> (8 * i)) & 0xFF);

    const std::string noWorkRecord = "El archivo no es un registro de trabajo: ";
    struct Case {
        std::string name;
        std::optional<std::string> bytes; // none: the file is gone
        // Points into noWorkRecord or at a literal; that string therefore has to outlive the cases
        // and stay unchanged.
        const char* refusal;              // loading's, before the path; none: it loads nothing, silently
    };
    std::vector<Case> cases = {
        {"empty.rpt", std::string(), noWorkRecord.c_str()},
        {"zeros.rpt", std::string(4096, '\0'), noWorkRecord.c_str()},
        {"gone.rpt", std::nullopt, "No se encuentra el archivo: "},
        {"header.rpt", headerOnly, noWorkRecord.c_str()},
        {"point.rpt", onePoint, nullptr},
    };
    // A fixed seed gives the same sizes and bytes in each run, so a failing case such as
    // noise17.rpt can be reproduced. Sizes run from 1 to 65536 bytes.
    std::mt19937 random(20250312);
    for (int i = 0; i < 200; ++i) {
        std::string noise(std::size_t(1 + random() % 65536), '\0');
        for (char& c : noise)
            c = char(random() & 0xFF);
        cases.push_back({"noise" + std::to_string(i) + ".rpt", noise, noWorkRecord.c_str()});
    }
    // Random bytes after the sound header of a real file.
    for (const char* name : {"seeding.rpt", "spraying.rpt"}) {
        // With a real header, a check of the first 32 bytes alone would pass, so the refusal has
        // to come from what follows. The noise is 2048 to 67583 bytes long.
        const std::string header = TestEnvironment::readFile(sample(name)).substr(0, 32);
        for (int i = 0; i < 10; ++i) {
            std::string noise(std::size_t(2048 + random() % 65536), '\0');
            for (char& c : noise)
                c = char(random() & 0xFF);
            cases.push_back({"header" + std::to_string(i) + "-" + name, header + noise, noWorkRecord.c_str()});
        }
    }

    // Each case first goes through loading and then through the command. The text that loading
    // threw becomes the message the command must show, so the two cannot drift apart.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (records / c.name).string();
        if (c.bytes)
            TestEnvironment::writeFile(path, *c.bytes);
        std::string loading;
        try {
            w.loadFile(path, true, true, true);
        } catch (const std::exception& e) {
            loading = e.what();
        }
        // For point.rpt nothing is thrown and loading stays empty, yet no file is counted as open;
        // the command then reports its general failure instead.
        EXPECT_EQ(loading, c.refusal ? c.refusal + path : "");
        EXPECT_EQ(fileFormats::g_fileCount, 0);

        settings.setValue(QStringLiteral("ExportPath"), QStringLiteral("/kept/"));
        // The two markers are expected to part: the record's folder is stored even when the record
        // is refused, while the text folder stays.
        settings.setValue(QStringLiteral("OpenPath"), QStringLiteral("/before/"));
        dialogs.calls.clear();
        messages.expect(MessageAnswer::Ok, c.refusal ? loading : "Error al exportar el archivo");
        dialogs.expectOpenFile(QString::fromStdString(path));
        w.mnuFileExportRpt_Click();
        EXPECT_EQ(dialogs.calls.size(), 1u); // no text dialog
        ASSERT_FALSE(messages.shown.empty());
        EXPECT_EQ(messages.shown.back().icon, MessageIcon::Exclamation);
        EXPECT_EQ(stored("ExportPath"), QStringLiteral("/kept/"));
        EXPECT_EQ(stored("OpenPath"), QString::fromStdString(records.string() + "/"));
    }
    EXPECT_TRUE(shell.opened.isEmpty());
    // Searches the subfolders as well, as a stray text might have landed beside its record.
    for (const fs::directory_entry& written : fs::recursive_directory_iterator(folder))
        EXPECT_NE(written.path().extension(), ".txt") << written.path();
    EXPECT_EQ(fileFormats::g_fileCount, 0);
    setExportServices(nullptr);
}

// The samples of each layout are written out as text by the real writer.
TEST_F(FrmMapFileCommands, RptToTextWritesTheTextOfRealRecords)
{
    FrmMap& w = loadedWindow();
    ExportWiring wiring;
    setExportServices(&wiring);
    for (const char* name : {"seeding.rpt", "spraying.rpt", "old8.rpt"}) {
        SCOPED_TRACE(name);
        const fs::path text = folder / (std::string(name) + ".txt");
        dialogs.expectOpenFile(QString::fromStdString(sample(name)));
        dialogs.expectSaveFile(QString::fromStdString(text.string()), 1);
        shell.opened.clear();
        w.mnuFileExportRpt_Click();
        // Asserted, not just expected, because fs::file_size throws for a file that does not
        // exist.
        ASSERT_TRUE(fs::exists(text));
        EXPECT_GT(fs::file_size(text), 1000u);
        EXPECT_EQ(shell.opened, QStringList{QString::fromStdString(text.string())});
        EXPECT_EQ(stored("ExportPath"), QString::fromStdString(folder.string() + "/"));
    }
    EXPECT_EQ(fileFormats::g_fileCount, 0);
    setExportServices(nullptr);
}

// A record cut short is told at each run of the command, as at each load.
TEST_F(FrmMapFileCommands, RptToTextTellsACutRecordAtEachRun)
{
    FrmMap& w = loadedWindow();
    ExportWiring wiring;
    setExportServices(&wiring);
    const fs::path cut = folder / "cut.rpt";
    // 1000 bytes less the 32 of the header leave 968, which is 30 records of 32 bytes with 8 bytes
    // over. Those last 8 make the record cut, and 30 is the number looked for in the note.
    TestEnvironment::writeFile(cut, TestEnvironment::readFile(sample("seeding.rpt")).substr(0, 1000));
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        // Cleared so that the count below belongs to this run; a note shown only the first time
        // would leave the second run with none.
        messages.shown.clear();
        messages.expect(MessageAnswer::Ok);
        dialogs.expectOpenFile(QString::fromStdString(cut.string()));
        // The text dialog still comes after the note: a cut record is read as far as it goes, not
        // refused.
        dialogs.expectCancel(ScriptedCommonDialogs::Kind::SaveFile);
        w.mnuFileExportRpt_Click();
        ASSERT_EQ(messages.shown.size(), 1u);
        // The note names the file and the 30 whole records read.
        const std::string& note = messages.shown[0].text;
        EXPECT_NE(note.find(cut.string()), std::string::npos) << note;
        EXPECT_NE(note.find("30"), std::string::npos) << note;
    }
    setExportServices(nullptr);
}

TEST_F(FrmMapFileCommands, CommandsOfLibrariesNotInstalledAreReportedAndDoNothingInARelease)
{
    FrmMap& w = loadedWindow();
    // A file is loaded first, so that it is the missing services, not an empty map, that stop the
    // print commands.
    w.loadFile(sample("seeding.rpt"), true, true, true);
    // What a release build does: no dialog is scripted, so any dialog or
    // message would fail the test.
    ScopedMissingServices missing;
    w.mnuFileExportRpt_Click();
    w.mnuFileExportSel_Click();
    w.mnuFilePrint_Click();
    w.mnuFilePrev_Click();
    w.mnuFilePrescript_Click();
    w.mnuFileOpenOxa_Click();
    EXPECT_EQ(w.mnuFilePrescript->text(), QStringLiteral("Crear Prescripción..."));
    EXPECT_FALSE(w.mnuFileSavePrescript->isEnabled());
    EXPECT_EQ(fileFormats::g_fileCount, 1);
    // In the order of the calls above: text export, batch export, print and preview each ask for
    // the export services, then the prescription and the work-order commands ask for their own.
    const std::vector<std::string> reported = {"the export services",       "the export services",
                                               "the export services",       "the export services",
                                               "the prescription services", "the work-order forms"};
    EXPECT_EQ(missing.used, reported);
}

TEST_F(FrmMapFileCommands, BatchExportListsTheFolderAndTheChosenNames)
{
    struct Case {
        QStringList chosen;
        std::vector<std::string> list;
    };
    const Case cases[] = {
        {{"/logs/a.skv", "/logs/b.skv"}, {"/logs/", "a.skv", "b.skv"}},
        {{"/logs/a.skv"}, {"/logs/", "a.skv"}},
        {{"C:\\logs\\Log 1.skv"}, {"C:\\logs\\", "Log 1.skv"}},
        {{}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FrmMap::exportFileListOf(c.chosen), c.list) << c.chosen.join(' ').toStdString();

    FrmMap& w = loadedWindow();
    RecordingExport batch;
    dialogs.expectOpenFiles({QString::fromStdString((folder / "Log01.skv").string()),
                             QString::fromStdString((folder / "Log02.skv").string())});
    w.mnuFileExportSel_Click();
    ASSERT_EQ(batch.batches.size(), 1u);
    // The service gets a list of the same form as exportFileListOf gives, folder first. The two
    // .skv files are never created, as only their names matter here.
    EXPECT_EQ(batch.batches[0], (std::vector<std::string>{folder.string() + "/", "Log01.skv", "Log02.skv"}));
    EXPECT_EQ(w.g_exportFileList, batch.batches[0]);
    EXPECT_EQ(batch.batchAll, DrawingSettings::g_drawAll);
    EXPECT_EQ(dialogs.calls[0].file.title, QStringLiteral("Exportar:"));
}
