#pragma once

// What a user sees of a folder tree (the open dialogs' and the folder
// picker's): whether the current folder is in view with its name whole, once
// the file system's folders have arrived.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileSystemModel>
#include <QScrollBar>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace FolderTreeCheck {

// Five folders one inside the other below root, each level beside
// siblingCount folders whose names sort before it, so that the folders
// arriving in the tree push the chain down. Answers the deepest.
inline std::filesystem::path makeDeepFolder(const std::filesystem::path& root, int siblingCount = 40)
{
    const char* levels[] = {"Clientes", "Estancia La Ñata", "Campaña 2023-2024", "Siembra gruesa", "Lote Norte ñandú"};
    std::filesystem::path folder = root;
    for (const char* level : levels) {
        for (int i = 0; i < siblingCount; ++i)
            std::filesystem::create_directories(folder / ("A" + std::to_string(100 + i)));
        folder /= level;
        std::filesystem::create_directories(folder);
    }
    return folder;
}

// A path as the folder tree names it.
inline QString q(const std::filesystem::path& p)
{
    return QDir::cleanPath(QString::fromStdString(p.string()));
}

// Lets the folders arrive until every folder from root to folder's parent
// shows all the folders it holds. The deadline only keeps a broken file
// system from holding the suite.
inline void waitForFolders(const QTreeView& tree, const std::filesystem::path& root,
                           const std::filesystem::path& folder)
{
    auto* model = qobject_cast<QFileSystemModel*>(tree.model());
    ASSERT_NE(model, nullptr);
    const QDeadlineTimer deadline(60000);
    // Wakes the wait now and then, so that the deadline is looked at.
    QTimer wake;
    wake.start(50);
    for (std::filesystem::path level = folder.parent_path(); level.has_relative_path(); level = level.parent_path()) {
        int onDisk = 0;
        for (const auto& entry : std::filesystem::directory_iterator(level))
            onDisk += entry.is_directory() ? 1 : 0;
        while (model->rowCount(model->index(q(level))) < onDisk) {
            ASSERT_FALSE(deadline.hasExpired()) << "the folders of " << level << " did not arrive";
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        if (level == root)
            break;
    }
    QCoreApplication::processEvents();
}

// The tree's current folder is folder, in view from top to bottom, its name
// and icon whole (the column holds them) and in view sideways, the tree
// scrolling sideways for it.
inline void expectCurrentFolderInView(const QTreeView& tree, const std::filesystem::path& folder)
{
    const QModelIndex current = tree.currentIndex();
    ASSERT_EQ(current.data(QFileSystemModel::FilePathRole).toString(), q(folder));
    const QRect cell = tree.visualRect(current);
    const int nameWidth = tree.sizeHintForIndex(current).width();
    const QScrollBar* sideways = tree.horizontalScrollBar();
    SCOPED_TRACE(testing::Message() << "cell " << cell.x() << "," << cell.y() << " " << cell.width() << "x"
                                    << cell.height() << ", name " << nameWidth << " wide, viewport "
                                    << tree.viewport()->width() << "x" << tree.viewport()->height());
    EXPECT_GE(cell.top(), 0);
    EXPECT_LE(cell.bottom(), tree.viewport()->height());
    EXPECT_GE(cell.width(), nameWidth);
    EXPECT_GE(cell.left(), 0);
    EXPECT_LE(cell.left() + nameWidth, tree.viewport()->width());
    EXPECT_TRUE(sideways->isVisible());
    EXPECT_GT(sideways->maximum(), 0);
}

} // namespace FolderTreeCheck
