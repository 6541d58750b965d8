// The lock that keeps one Korvanta on the machine, at the real kernel: a later start of the same
// user is a second start whose connection asks the first for its window; a start while another
// user's Korvanta holds the lock is refused with that user's name; the lock goes with the process
// that held it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "ui/SingleInstance.h"

namespace korvanta::ui {
namespace {

// A name of this test process's own: nothing else on the machine meets it.
QString lockName(const char* what) { return QStringLiteral("korvanta-lock-test-%1-%2").arg(getpid()).arg(what); }

TEST(InstanceLock, ALaterStartOfTheSameUserIsSecondAndAsksForTheWindow) {
    int argc = 1;
    char name[] = "instance_lock_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    const QString lock = lockName("same");
    SingleInstance first(lock);
    ASSERT_EQ(first.claim(), SingleInstance::Start::first) << first.problem().toStdString();
    int requests = 0;
    QObject::connect(&first, &SingleInstance::showRequested, [&] { ++requests; });
    // One start before the first watches, one after: both reach it.
    EXPECT_EQ(SingleInstance(lock).claim(), SingleInstance::Start::second);
    first.watch();
    EXPECT_EQ(SingleInstance(lock).claim(), SingleInstance::Start::second);
    QElapsedTimer waited;
    waited.start();
    while (requests < 2 && waited.elapsed() < 2000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(requests, 2);
}

TEST(InstanceLock, AnotherUsersKorvantaRefusesTheStartAndItsLockGoesWithIt) {
    if (getuid() != 0) GTEST_SKIP() << "needs root to run a holder as another user";
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const QString lock = lockName("other");
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        // The other user's Korvanta: holds the lock until the test lets it go.
        close(ready[0]);
        close(release[1]);
        if (setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0) _exit(2);
        SingleInstance other(lock);
        const char verdict = other.claim() == SingleInstance::Start::first ? 'y' : 'n';
        if (write(ready[1], &verdict, 1) != 1) _exit(3);
        char byte;
        (void)!read(release[0], &byte, 1);
        _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    char verdict = 0;
    ASSERT_EQ(read(ready[0], &verdict, 1), 1);
    ASSERT_EQ(verdict, 'y') << "the other user could not take the lock";

    SingleInstance mine(lock);
    EXPECT_EQ(mine.claim(), SingleInstance::Start::otherUser);
    EXPECT_TRUE(mine.problem().contains(QStringLiteral("„nobody“"))) << mine.problem().toStdString();

    close(release[1]);
    int status = 0;
    ASSERT_EQ(waitpid(holder, &status, 0), holder);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    SingleInstance after(lock);
    EXPECT_EQ(after.claim(), SingleInstance::Start::first) << after.problem().toStdString();
    close(ready[0]);
}

}  // namespace
}  // namespace korvanta::ui
