// The user's menu entry for an unpacked copy: the shipped entry made to start this copy, wherever
// its folder is called, written beside its icon, and removed only when it is Korvanta's own.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "ui/Autostart.h"
#include "ui/DesktopEntry.h"

namespace korvanta::ui {
namespace {

const QByteArray kShipped = "[Desktop Entry]\nType=Application\nName=Korvanta\nTryExec=korvanta\nExec=korvanta\n"
                            "Icon=korvanta\nCategories=Game;Utility;\n";

QByteArray execLine(const QByteArray& entry) {
    for (const QByteArray& line : entry.split('\n'))
        if (line.startsWith("Exec=")) return line;
    return {};
}

TEST(MenuEntry, ExecStartsExactlyThisCopyWhateverItsPath) {
    const QString paths[] = {
        QStringLiteral("/home/deck/Korvanta-1.0.0-linux-x86_64/korvanta"),
        QStringLiteral("/home/deck/Meine Spiele/Korvanta 1.0/korvanta"),  // spaces
        QStringLiteral("/home/a$b/`x`/\"q\"/back\\slash/100%/korvanta"),    // what a shell or Exec would expand
        QStringLiteral("/home/jörg/Spiele/korvanta"),
    };
    for (const QString& path : paths) {
        const QByteArray entry = menuEntry(kShipped, path);
        ASSERT_FALSE(entry.isEmpty()) << path.toStdString();
        EXPECT_EQ(execLine(entry), "Exec=" + desktopExec(path).toUtf8()) << path.toStdString();
        // Read back as the autostart code reads an Exec line: the same program.
        EXPECT_EQ(autostartProgram(entry), path) << entry.toStdString();
        EXPECT_FALSE(entry.contains("TryExec=")) << "TryExec would look for korvanta on PATH";
        EXPECT_TRUE(entry.contains("\nName=Korvanta\n"));
        EXPECT_TRUE(entry.endsWith("X-Korvanta-Menu=true\n"));
    }
    EXPECT_TRUE(menuEntry(kShipped, QStringLiteral("/home/x/new\nline/korvanta")).isEmpty()) << "a control character";
    EXPECT_TRUE(menuEntry("[Desktop Entry]\nName=Korvanta\n", QStringLiteral("/k")).isEmpty()) << "no Exec line";
}

class MenuFolders : public ::testing::Test {
protected:
    QTemporaryDir copy, home;
    InstalledCopy installed;
    QString entry() const { return home.filePath(QStringLiteral("applications/io.github.korvanta.Korvanta.desktop")); }
    QString icon() const { return home.filePath(QStringLiteral("icons/hicolor/scalable/apps/korvanta.svg")); }
    static void write(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    static QByteArray read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void SetUp() override {
        installed = {copy.filePath(QStringLiteral("share/applications/io.github.korvanta.Korvanta.desktop")),
                     copy.filePath(QStringLiteral("share/icons/hicolor/scalable/apps/korvanta.svg")),
                     copy.filePath(QStringLiteral("korvanta"))};
        write(installed.desktopFile, kShipped);
        write(installed.icon, "<svg/>");
    }
};

TEST_F(MenuFolders, InstallWritesEntryAndIconAndRemoveTakesBoth) {
    const MenuEntryResult done = installMenuEntry(installed, home.path());
    EXPECT_TRUE(done.done) << done.message.toStdString();
    EXPECT_EQ(read(entry()), menuEntry(kShipped, installed.program));
    EXPECT_EQ(read(icon()), "<svg/>");
    EXPECT_TRUE(installMenuEntry(installed, home.path()).done) << "installing again replaces its own entry";
    const MenuEntryResult removed = removeMenuEntry(home.path());
    EXPECT_TRUE(removed.done) << removed.message.toStdString();
    EXPECT_FALSE(QFile::exists(entry()));
    EXPECT_FALSE(QFile::exists(icon()));
    EXPECT_TRUE(removeMenuEntry(home.path()).done) << "nothing to remove is no failure";
}

TEST_F(MenuFolders, AnEntryKorvantaDidNotWriteIsLeftAsItIs) {
    const QByteArray own = "[Desktop Entry]\nType=Application\nName=Korvanta (mine)\nExec=/opt/k/korvanta\n";
    write(entry(), own);
    EXPECT_FALSE(installMenuEntry(installed, home.path()).done);
    EXPECT_FALSE(removeMenuEntry(home.path()).done);
    EXPECT_EQ(read(entry()), own);
    EXPECT_FALSE(QFile::exists(icon())) << "nothing written when the entry stays";
}

TEST_F(MenuFolders, ACopyWithoutItsEntryWritesNothing) {
    QFile::remove(installed.desktopFile);
    const MenuEntryResult result = installMenuEntry(installed, home.path());
    EXPECT_FALSE(result.done);
    EXPECT_TRUE(result.message.contains(installed.desktopFile)) << result.message.toStdString();
    EXPECT_FALSE(QFile::exists(entry()));
    EXPECT_FALSE(QFile::exists(icon()));
}

}  // namespace
}  // namespace korvanta::ui
