#include "ui/DesktopEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <optional>

#include "ui/Autostart.h"

namespace korvanta::ui {

namespace {

const QString kEntryName = QStringLiteral("io.github.korvanta.Korvanta.desktop");
const QString kIconName = QStringLiteral("korvanta.svg");
const QByteArray kMenuMark = "X-Korvanta-Menu=true";

QString entryPath(const QString& dataHome) { return dataHome + QStringLiteral("/applications/") + kEntryName; }
QString iconPath(const QString& dataHome) {
    return dataHome + QStringLiteral("/icons/hicolor/scalable/apps/") + kIconName;
}

std::optional<QByteArray> readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.readAll();
}

bool writeFile(const QString& path, const QByteArray& data) {
    QSaveFile file(path);
    return QDir().mkpath(QFileInfo(path).path()) && file.open(QIODevice::WriteOnly) &&
           file.write(data) == data.size() && file.commit();
}

bool isOwnMenuEntry(const QByteArray& entry) {
    for (const QByteArray& line : entry.split('\n'))
        if (line.trimmed() == kMenuMark) return true;
    return false;
}

}  // namespace

InstalledCopy thisCopy(const QString& binary) {
    const QFileInfo exe(binary);
    const QDir root(exe.canonicalPath() + QStringLiteral("/.."));
    const QFileInfo launcher(root.filePath(QStringLiteral("korvanta")));
    return {root.cleanPath(root.filePath(QStringLiteral("share/applications/") + kEntryName)),
            root.cleanPath(root.filePath(QStringLiteral("share/icons/hicolor/scalable/apps/") + kIconName)),
            launcher.isFile() && launcher.isExecutable() ? launcher.canonicalFilePath() : exe.canonicalFilePath()};
}

QByteArray menuEntry(const QByteArray& shipped, const QString& program) {
    const QString exec = desktopExec(program);
    if (exec.isEmpty()) return {};
    QByteArray entry;
    bool hasExec = false;
    for (const QByteArray& line : shipped.split('\n')) {
        if (line.isEmpty()) continue;
        // TryExec would name the program a second time; the menu entry starts the path in Exec.
        if (line.startsWith("TryExec=") || line.trimmed() == kMenuMark) continue;
        if (line.startsWith("Exec=")) {
            entry += "Exec=" + exec.toUtf8() + '\n';
            hasExec = true;
        } else {
            entry += line + '\n';
        }
    }
    if (!hasExec) return {};
    return entry + kMenuMark + '\n';
}

MenuEntryResult installMenuEntry(const InstalledCopy& copy, const QString& dataHome) {
    const auto shipped = readFile(copy.desktopFile);
    if (!shipped) return {false, QStringLiteral("Der Menüeintrag fehlt in dieser Korvanta-Kopie: %1").arg(copy.desktopFile)};
    const QByteArray entry = menuEntry(*shipped, copy.program);
    if (entry.isEmpty())
        return {false, QStringLiteral("Der Pfad %1 lässt sich nicht in einen Menüeintrag schreiben.").arg(copy.program)};
    const QString where = entryPath(dataHome);
    if (const auto existing = readFile(where); existing && !isOwnMenuEntry(*existing))
        return {false, QStringLiteral("%1 ist nicht von Korvanta und bleibt, wie er ist.").arg(where)};
    // The icon first: a menu that reads the new entry finds its icon.
    const auto icon = readFile(copy.icon);
    if (!icon || !writeFile(iconPath(dataHome), *icon))
        return {false, QStringLiteral("Das Symbol lässt sich nicht nach %1 schreiben.").arg(iconPath(dataHome))};
    if (!writeFile(where, entry))
        return {false, QStringLiteral("Der Menüeintrag lässt sich nicht nach %1 schreiben.").arg(where)};
    return {true, QStringLiteral("Korvanta steht jetzt im Menü: %1 startet %2").arg(where, copy.program)};
}

MenuEntryResult removeMenuEntry(const QString& dataHome) {
    const QString where = entryPath(dataHome);
    const auto existing = readFile(where);
    if (!existing) return {true, QStringLiteral("Korvanta hat keinen Menüeintrag in %1.").arg(where)};
    if (!isOwnMenuEntry(*existing))
        return {false, QStringLiteral("%1 ist nicht von Korvanta und bleibt, wie er ist.").arg(where)};
    if (!QFile::remove(where))
        return {false, QStringLiteral("%1 lässt sich nicht entfernen.").arg(where)};
    QFile::remove(iconPath(dataHome));  // a missing icon is no reason to keep the entry
    return {true, QStringLiteral("Der Menüeintrag %1 ist entfernt.").arg(where)};
}

QString userDataHome() {
    const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    // As XDG base directories go, a relative path there is invalid and ignored.
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg)) return xdg;
    return QDir::homePath() + QStringLiteral("/.local/share");
}

}  // namespace korvanta::ui
