#include "FolderTreeCheck.h"
#include "TestEnvironment.h"

#include "mainwindow/FolderBrowser.h"
#include "mainwindow/FolderIcons.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QPainter>
#include <QPixmap>
#include <QTreeView>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

namespace fs = std::filesystem;

namespace {

using FolderTreeCheck::q;
using IconType = QAbstractFileIconProvider::IconType;

// An icon of its own colour for each kind, and how often each was asked for.
struct CountingSource {
    std::map<int, int> asked;

    FolderIcons::Source source()
    {
        return [this](IconType type) {
            ++asked[int(type)];
            QPixmap pixmap(16, 16);
            pixmap.fill(QColor::fromHsv(int(type) * 40, 255, 255));
            return QIcon(pixmap);
        };
    }
};

} // namespace

// Every entry gets one of the icons asked for when the provider was made: a
// hundred folders ask nothing more of the source (the icon theme, in the
// program), whatever the model asks of the provider.
TEST(FolderIcons, EachKindIsAskedOnceAndEveryEntryGetsItsKindsIcon)
{
    CountingSource counting;
    const FolderIcons icons(counting.source());
    const std::map<int, int> made = counting.asked;
    EXPECT_EQ(made.size(), 7u); // computer, desktop, trash can, network, drive, folder, file
    for (const auto& [kind, times] : made)
        EXPECT_EQ(times, 1) << kind;

    const fs::path root = TestEnvironment::makeTempFolder("icons");
    for (int i = 0; i < 100; ++i)
        fs::create_directory(root / ("Lote " + std::to_string(i)));
    TestEnvironment::writeFile(root / "campo.rpt", "x");
    const qint64 folderIcon = icons.icon(IconType::Folder).cacheKey();
    for (const auto& entry : fs::directory_iterator(root)) {
        const QFileInfo info(q(entry.path()));
        const IconType kind = entry.is_directory() ? IconType::Folder : IconType::File;
        EXPECT_EQ(icons.icon(info).cacheKey(), icons.icon(kind).cacheKey()) << entry.path();
    }
    EXPECT_EQ(icons.icon(QFileInfo(QDir::rootPath())).cacheKey(), icons.icon(IconType::Drive).cacheKey());
    EXPECT_NE(icons.icon(IconType::Drive).cacheKey(), folderIcon);
    EXPECT_EQ(counting.asked, made) << "an entry asked the source again";
}

// The folder tree of the open dialogs and the folder picker hands the model
// these icons: the folders it lists show the one folder icon, none of them
// looked up on its own.
TEST(FolderIcons, TheFolderTreesModelTakesItsIconsFromThem)
{
    const fs::path root = TestEnvironment::makeTempFolder("tree icons");
    const fs::path folder = root / "Campo";
    for (int i = 0; i < 30; ++i)
        fs::create_directories(folder / ("Lote " + std::to_string(i)));
    QComboBox drives;
    QTreeView tree;
    FolderBrowser browser(&drives, &tree, nullptr);
    auto* model = qobject_cast<QFileSystemModel*>(tree.model());
    ASSERT_NE(model, nullptr);
    const auto* icons = dynamic_cast<const FolderIcons*>(model->iconProvider());
    ASSERT_NE(icons, nullptr) << "the model asks the icon theme for every entry";

    ASSERT_TRUE(browser.pointAt(q(folder / "Lote 0")));
    tree.expand(model->index(q(folder)));
    FolderTreeCheck::waitForFolders(tree, root, folder / "Lote 0" / "none");
    const QModelIndex lotes = model->index(q(folder));
    ASSERT_EQ(model->rowCount(lotes), 30);
    const qint64 folderIcon = icons->icon(IconType::Folder).cacheKey();
    for (int row = 0; row < model->rowCount(lotes); ++row) {
        const QModelIndex entry = model->index(row, 0, lotes);
        EXPECT_EQ(model->fileIcon(entry).cacheKey(), folderIcon) << entry.data().toString().toStdString();
    }
}
