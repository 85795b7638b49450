/*
 * Runs saveWhole against real files in a temporary folder and checks the result, the contents on
 * disk and the reason given for a refusal. Three situations follow one another: a target without
 * write permission, a target reached through a symbolic link, and a target whose lock is already
 * held. They share one folder, so the listing at the end covers what the whole sequence leaves
 * behind.
 */
#include "platform/WholeFile.h"

#include "model/saving/FileReplacement.h"
#include "platform/StringTable.h"
#include "support/FileSizeLimit.h"
#include "support/TestEnvironment.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

QString qPath(const fs::path& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path.string()));
}

// The window's saves and the exports refuse, follow and wait alike: the
// reasons are the system's, in the user's words where the program has its own.
TEST(WholeFileTest, SavesRefuseFollowLinksAndWaitLikeTheExports)
{
    StringTable::g_langOffset = 0;
    const fs::path folder = TestEnvironment::makeTempFolder("whole");
    const fs::path readOnly = folder / "resumen.wrk";
    TestEnvironment::writeFile(readOnly, "kept");
    fs::permissions(readOnly, fs::perms::owner_read);
    QString reason;
    EXPECT_FALSE(saveWhole(qPath(readOnly), "new", &reason));
    EXPECT_EQ(reason.toStdString(), "permiso denegado");
    EXPECT_EQ(TestEnvironment::readFile(readOnly), "kept");

    TestEnvironment::writeFile(folder / "real.lot", "old boundary");
    fs::create_symlink("real.lot", folder / "link.lot");
    ASSERT_TRUE(saveWhole(qPath(folder / "link.lot"), "new boundary"));
    EXPECT_TRUE(fs::is_symlink(folder / "link.lot"));
    EXPECT_EQ(TestEnvironment::readFile(folder / "real.lot"), "new boundary");

    // Another instance of the program holds the lock of the name.
    const std::string lock = (folder / ".real.lot.fieldora-lock").string();
    // The lock bears the name of real.lot although the save is asked for link.lot, so the link is
    // followed before the lock is taken. A flock held through a separate open conflicts even
    // inside one process, which lets the test play the other instance.
    const int held = ::open(lock.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    // Cut to 20 ms so that the refusal comes quickly, and put at 2000 ms right after the call for
    // the saves that follow.
    FileReplacement::setLockWait(std::chrono::milliseconds(20));
    EXPECT_FALSE(saveWhole(qPath(folder / "link.lot"), "ours", &reason));
    FileReplacement::setLockWait(std::chrono::milliseconds(2000));
    EXPECT_EQ(reason, QStringLiteral("otro guardado del mismo archivo está en curso"));
    EXPECT_EQ(TestEnvironment::readFile(folder / "real.lot"), "new boundary");
    ::unlink(lock.c_str());
    ::close(held);
    EXPECT_EQ(FileSizeLimit::namesIn(folder.string()),
              (std::vector<std::string>{"link.lot", "real.lot", "resumen.wrk"}));
}

} // namespace
