// The lock of a level: one holder at a time, who is named to the others, a lock that the kernel
// gives up when its holder dies, whatever the way, and a release that comes between another
// program's open of the lock file and its lock.

#include "platform/FileLock.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <utility>

#include "support/Files.h"

namespace pondrel {
namespace {

namespace fs = std::filesystem;

// Run once by the next exclusive lock of a file, just before it is taken (see flock below).
std::function<void()> beforeNextLock;

class FileLocks : public ::testing::Test {
protected:
    test::TemporaryFolder folder;
    const fs::path lockFile = folder.path() / "cave.pondrel-lock";
};

TEST_F(FileLocks, OneHolderAtATimeIsNamedToTheOthers)
{
    FileLock first, second;
    ASSERT_EQ(first.tryTake(lockFile, "pondrel").value(), FileLock::Attempt::Taken);
    EXPECT_EQ(first.holder().program, "pondrel");
    EXPECT_EQ(first.holder().processId, ::getpid());

    ASSERT_EQ(second.tryTake(lockFile, "pondrel-cli").value(), FileLock::Attempt::Busy);
    EXPECT_FALSE(second.held());
    EXPECT_EQ(second.holder().program, "pondrel");
    EXPECT_EQ(second.holder().processId, ::getpid());
    EXPECT_EQ(second.holder().since.size(), std::string("2024-05-02 10:11:12").size()) << second.holder().since;
    EXPECT_EQ(describeHolder(second.holder()),
              "pondrel (process " + std::to_string(::getpid()) + ") since " + second.holder().since);

    first.release();
    EXPECT_FALSE(fs::exists(lockFile));  // nothing is left beside the level
    EXPECT_EQ(second.tryTake(lockFile, "pondrel-cli").value(), FileLock::Attempt::Taken);
    EXPECT_EQ(describeHolder(LockHolder{}), "another program");
}

// A holder killed at once (no destructor, no release) leaves a lock that the next program takes.
TEST_F(FileLocks, AKilledHolderLeavesNoLockBehind)
{
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        FileLock lock;
        const bool taken = lock.tryTake(lockFile, "holder").value() == FileLock::Attempt::Taken;
        [[maybe_unused]] const ssize_t told = ::write(ready[1], taken ? "1" : "0", 1);
        ::pause();
        ::_exit(0);
    }
    char taken = '0';
    ASSERT_EQ(::read(ready[0], &taken, 1), 1);
    ASSERT_EQ(taken, '1');
    FileLock waiting;
    EXPECT_EQ(waiting.tryTake(lockFile, "pondrel").value(), FileLock::Attempt::Busy);
    EXPECT_EQ(waiting.holder().processId, child);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_TRUE(fs::exists(lockFile));  // the file stays, locked by nobody
    EXPECT_EQ(waiting.tryTake(lockFile, "pondrel").value(), FileLock::Attempt::Taken);
}

// A lock file that came with a folder from elsewhere as a link, or what a holder did not write
// (a name with control bytes, no process id), leads nowhere and names nobody.
TEST_F(FileLocks, ALinkIsRefusedAndAForeignNoteNamesNobody)
{
    const fs::path outside = folder.path() / "outside.txt";
    test::writeFile(outside, {'x'});
    fs::create_symlink(outside, lockFile);
    FileLock lock;
    EXPECT_EQ(lock.tryTake(lockFile, "pondrel").message(), "it is a symbolic link");
    EXPECT_EQ(test::fileText(outside), "x");

    fs::remove(lockFile);
    FileLock holder;
    ASSERT_EQ(holder.tryTake(lockFile, "pondrel").value(), FileLock::Attempt::Taken);
    for (const std::string note : {"pondrel\nnot a number\nsometime\n", "pon\x1b[2Jdrel\n12\nsometime\n", "pondrel\n12\n"}) {
        std::ofstream(lockFile, std::ios::binary | std::ios::trunc) << note;
        EXPECT_EQ(lock.tryTake(lockFile, "pondrel-cli").value(), FileLock::Attempt::Busy);
        EXPECT_EQ(describeHolder(lock.holder()), "another program") << note;
    }
}

// Another program opens the lock file just before its holder gives the lock up (the holder removes
// the file, then unlocks it) and locks it just after: it has locked a file that no longer has the
// name, which holds nothing, and takes the lock again on the file of that name. Two programs never
// hold the level at once.
TEST_F(FileLocks, ALockTakenOnAFileThatLostItsNameIsTakenAgain)
{
    FileLock holder, late, next;
    ASSERT_EQ(holder.tryTake(lockFile, "holder").value(), FileLock::Attempt::Taken);
    beforeNextLock = [&holder] { holder.release(); };
    ASSERT_EQ(late.tryTake(lockFile, "late").value(), FileLock::Attempt::Taken);
    ASSERT_FALSE(beforeNextLock) << "the holder was never released between the open and the lock";
    EXPECT_EQ(next.tryTake(lockFile, "next").value(), FileLock::Attempt::Busy);
    EXPECT_EQ(next.holder().program, "late");
}

}  // namespace
}  // namespace pondrel

// The C library's flock, reached through this program's own: FileLock (a static library linked
// into this program) calls this one, which first runs what a test put between another program's
// open of a lock file and its lock.
extern "C" int flock(int fd, int operation) noexcept
{
    if ((operation & LOCK_EX) != 0 && pondrel::beforeNextLock)
        std::exchange(pondrel::beforeNextLock, nullptr)();
    return static_cast<int>(::syscall(SYS_flock, fd, operation));
}
