/*
 * Exercises the folder browser with a real combo box, a real tree view and temporary folders on
 * disk. The tree's file system model lists folders in the background, so the tests run the event
 * loop until rows arrive before judging layout or scrolling. Moves made through pointAt must stay
 * silent, while a change of the tree's current row must emit folderPicked, which the fixture
 * counts in picked. The remaining tests cover the file list, the volume list and the folder
 * remembered for a volume.
 */
#include "FolderTreeCheck.h"
#include "TestEnvironment.h"

#include "mainwindow/FolderBrowser.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileSystemModel>
#include <QDeadlineTimer>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QStorageInfo>
#include <QTreeView>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

using FolderTreeCheck::q;

// The way old settings wrote a folder: "\" between the names.
QString backslashed(const fs::path& p, bool finalSeparator)
{
    QString text = QString::fromStdString(p.string());
    text.replace(QLatin1Char('/'), QLatin1Char('\\'));
    if (finalSeparator)
        text += QLatin1Char('\\');
    return text;
}

class FolderBrowserTest : public ::testing::Test {
protected:
    QComboBox drives;
    QTreeView tree;
    // Holds pointers to the two widgets above, so they must be declared first: they are then built
    // before the browser and destroyed after it.
    FolderBrowser browser{&drives, &tree, nullptr};
    int picked = 0;

    void SetUp() override
    {
        QObject::connect(&browser, &FolderBrowser::folderPicked, [this] { ++picked; });
    }

    // Shows the tree and points it at a deep folder below a folder of its
    // own (root), before the folders around it arrive.
    fs::path pointAtDeepFolder(const std::string& hint)
    {
        root = TestEnvironment::makeTempFolder(hint);
        fs::path deep = FolderTreeCheck::makeDeepFolder(root);
        // A small fixed size makes being in view depend on scrolling rather than on the platform's
        // default window size.
        tree.resize(200, 300);
        tree.show();
        // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function that
        // returns void. No events are processed here, so callers can still act before the folders
        // arrive.
        EXPECT_TRUE(browser.pointAt(q(deep)));
        return deep;
    }

    // Set only by pointAtDeepFolder, and empty in the tests that do not call it.
    fs::path root;
};

TEST_F(FolderBrowserTest, FilesAreListedByNameIgnoringCaseWithoutTheFolders)
{
    const fs::path folder = TestEnvironment::makeTempFolder("listing");
    for (const char* name : {"b.rpt", "c.RPT", "A.pre", "a2.txt"})
        TestEnvironment::writeFile(folder / name, "x");
    // If folders were listed too, this one would appear between a2.txt and b.rpt.
    fs::create_directory(folder / "Aa folder");
    const QStringList expected{"A.pre", "a2.txt", "b.rpt", "c.RPT"};
    for (const QString& written : {q(folder), q(folder) + "/", backslashed(folder, true)})
        EXPECT_EQ(FolderBrowser::fileNames(written), expected) << written.toStdString();
}

TEST_F(FolderBrowserTest, PointingAtAFolderTakesEitherSeparatorAndLeavesNonFoldersAlone)
{
    const fs::path folder = TestEnvironment::makeTempFolder("start");
    TestEnvironment::writeFile(folder / "plain.rpt", "x");

    for (const QString& written : {q(folder) + "/", backslashed(folder, false), backslashed(folder, true)}) {
        ASSERT_TRUE(browser.pointAt(written)) << written.toStdString();
        // Whatever the spelling, the browser reports one form: forward slashes and no final
        // separator. The tree's current row has to agree with it.
        EXPECT_EQ(browser.dirPath(), q(folder));
        EXPECT_EQ(tree.currentIndex().data(QFileSystemModel::FilePathRole).toString(), q(folder));
    }
    // An empty path, a file and a missing folder are all refused. The browser still stands on the
    // folder from the loop above, so any change would show in dirPath.
    for (const QString& notAFolder : {QString(), q(folder / "plain.rpt"), q(folder / "missing")}) {
        EXPECT_FALSE(browser.pointAt(notAFolder)) << notAFolder.toStdString();
        EXPECT_EQ(browser.dirPath(), q(folder));
    }
    // Only the user's moves are told to the form.
    EXPECT_EQ(picked, 0);
}

TEST_F(FolderBrowserTest, MovingInTheTreeChangesTheFolderAndTellsTheForm)
{
    const fs::path folder = TestEnvironment::makeTempFolder("moves");
    fs::create_directory(folder / "sub");
    ASSERT_TRUE(browser.pointAt(q(folder)));
    auto* model = qobject_cast<QFileSystemModel*>(tree.model());
    ASSERT_NE(model, nullptr);
    // Changing the current row stands for the user's move. The earlier pointAt must not have
    // counted, so picked is exactly 1.
    tree.setCurrentIndex(model->index(q(folder / "sub")));
    EXPECT_EQ(picked, 1);
    EXPECT_EQ(browser.dirPath(), q(folder / "sub"));
}

TEST_F(FolderBrowserTest, ADeepFolderPointedAtStaysInViewWithItsNameWholeAsTheFoldersArrive)
{
    const fs::path deep = pointAtDeepFolder("deep");
    // One pass of events lays out the tree as first shown. The check is repeated after the wait
    // because rows that arrive later can push the current one out of view or widen the column.
    QCoreApplication::processEvents();
    {
        SCOPED_TRACE("as shown");
        FolderTreeCheck::expectCurrentFolderInView(tree, deep);
    }
    FolderTreeCheck::waitForFolders(tree, root, deep);
    {
        SCOPED_TRACE("once the folders have arrived");
        FolderTreeCheck::expectCurrentFolderInView(tree, deep);
    }
    EXPECT_EQ(picked, 0);
}

// Counts the size questions the tree asks of its rows.
class CountingDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The base class's answer is passed on unchanged, so counting does not alter the layout being
    // tested.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        ++asked;
        return QStyledItemDelegate::sizeHint(option, index);
    }
    // Mutable because sizeHint is const.
    mutable int asked = 0;
};

// The rows the tree shows: the folders inside the open ones.
int shownRows(const QTreeView& tree, const QModelIndex& folder = {})
{
    int rows = 0;
    for (int row = 0; row < tree.model()->rowCount(folder); ++row) {
        const QModelIndex child = tree.model()->index(row, 0, folder);
        // A closed folder counts as one row, and an open one adds the rows inside it. Three top
        // folders, one of them open with two closed folders inside, give 5.
        rows += 1 + (tree.isExpanded(child) ? shownRows(tree, child) : 0);
    }
    return rows;
}

TEST_F(FolderBrowserTest, AFolderThatArrivesIsMeasuredOnceAndTheOthersAreNotMeasuredAgain)
{
    const fs::path deep = pointAtDeepFolder("arrivals");
    FolderTreeCheck::waitForFolders(tree, root, deep);
    CountingDelegate counting;
    tree.setItemDelegate(&counting);
    QCoreApplication::processEvents();
    // Changing the delegate makes the view measure its rows again. Those questions are let through
    // first and then dropped, so that only the ones caused by the new folders are counted.
    counting.asked = 0;
    auto* model = qobject_cast<QFileSystemModel*>(tree.model());
    ASSERT_NE(model, nullptr);

    // Folders appear beside the listed one while the tree is shown, the last
    // with a name longer than any before it.
    const fs::path parent = deep.parent_path();
    const QModelIndex parentRow = model->index(q(parent));
    const std::string names[] = {"B1", "B2", "B3", "B4", "Z folder with a name longer than every other name here"};
    for (const std::string& name : names) {
        // Folders are made one at a time, each awaited before the next, so that the model cannot
        // merge the five arrivals into a single change.
        const int before = model->rowCount(parentRow);
        fs::create_directory(parent / name);
        const QDeadlineTimer deadline(60000);
        QTimer wake;
        // WaitForMoreEvents blocks until something happens. The timer wakes it every 50 ms, so the
        // deadline is still checked when no folder arrives.
        wake.start(50);
        while (model->rowCount(parentRow) == before) {
            ASSERT_FALSE(deadline.hasExpired()) << name << " did not arrive";
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        // Lets the view finish the work this arrival queued before the next folder is made.
        QCoreApplication::processEvents();
    }
    // Measuring every row shown again for each change would ask at least
    // this many questions each time.
    EXPECT_LT(counting.asked, shownRows(tree)) << "rows shown " << shownRows(tree);

    const QModelIndex longest = model->index(q(parent / names[4]));
    // Counts the indentation steps left of the name: one per ancestor, plus one if top rows are
    // decorated. With three ancestors, decoration and an indentation of 20, the name starts at 80,
    // so the column must be at least 80 plus the name's own width.
    int depth = tree.rootIsDecorated() ? 1 : 0;
    for (QModelIndex f = longest.parent(); f.isValid(); f = f.parent())
        ++depth;
    EXPECT_GE(tree.columnWidth(0), depth * tree.indentation() + tree.sizeHintForIndex(longest).width());
    FolderTreeCheck::expectCurrentFolderInView(tree, deep);
    // The view does not own its delegate, and this one is a local that ends before the tree does.
    tree.setItemDelegate(nullptr);
}

TEST_F(FolderBrowserTest, TheTreeStaysWhereTheUserScrollsIt)
{
    const fs::path deep = pointAtDeepFolder("scrolled");
    // Back to the top before the folders arrive: they come in below the
    // user's view and leave it where it is.
    tree.verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
    // triggerAction behaves like a user's scrolling and emits actionTriggered, which setValue does
    // not.
    tree.horizontalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
    FolderTreeCheck::waitForFolders(tree, root, deep);
    EXPECT_EQ(tree.verticalScrollBar()->value(), 0);
    EXPECT_EQ(tree.horizontalScrollBar()->value(), 0);
    // Pointing at a folder again follows it again.
    ASSERT_TRUE(browser.pointAt(q(deep)));
    FolderTreeCheck::expectCurrentFolderInView(tree, deep);
}

TEST_F(FolderBrowserTest, TheVolumeListHoldsTheRootOnceInOrder)
{
    const QStringList roots = FolderBrowser::volumeRoots();
    EXPECT_TRUE(roots.contains(QDir::rootPath()));
    // A copy without duplicates and in order equals the original only if the original already was
    // both.
    QStringList sorted = roots;
    sorted.removeDuplicates();
    sorted.sort();
    EXPECT_EQ(roots, sorted);
    // The test adds nothing to the combo box, so its entries come from the browser that was given
    // it.
    QStringList listed;
    for (int i = 0; i < drives.count(); ++i)
        listed << drives.itemText(i);
    EXPECT_EQ(listed, roots);
}

TEST_F(FolderBrowserTest, PickingAVolumeGoesBackToItsLastFolderUnlessItCannotBeRead)
{
    const fs::path folder = TestEnvironment::makeTempFolder("volume");
    // The temporary folder may lie on a volume of its own, so the root is asked for rather than
    // assumed.
    const QString volumeRoot = QStorageInfo(q(folder)).rootPath();
    ASSERT_TRUE(browser.pointAt(q(folder)));
    browser.showDriveOf(browser.dirPath());
    EXPECT_EQ(browser.drivePath(), volumeRoot);
    // Nothing remembered yet: the volume's volumeRoot.
    EXPECT_EQ(browser.pickDrive(), volumeRoot);
    // Remembers the browser's current folder for the volume. That is still the temporary folder,
    // because pickDrive returned the root without moving there.
    browser.rememberFolder();
    EXPECT_EQ(browser.pickDrive(), q(folder));

    drives.addItem(QStringLiteral("/no such volume"));
    drives.setCurrentIndex(drives.count() - 1);
    // A volume that cannot be read gives an empty path. The combo box goes back to the previous
    // volume and the browser keeps its folder.
    EXPECT_EQ(browser.pickDrive(), QString());
    EXPECT_EQ(browser.drivePath(), volumeRoot);
    EXPECT_EQ(browser.dirPath(), q(folder));
}

} // namespace
