#pragma once
// `korvanta --install-desktop-entry` / `--remove-desktop-entry`: Korvanta in the user's menu when
// it runs from an unpacked archive (the Debian package brings its entry itself). The entry is the
// shipped desktop file with Exec pointing at this copy, and its icon beside it in the user's icon
// folder; a mark line tells Korvanta's own entry from one the user wrote.
#include <QByteArray>
#include <QString>

namespace korvanta::ui {

// Where a Korvanta copy keeps what the entry is made from, and what the entry starts.
struct InstalledCopy {
    QString desktopFile;  // share/applications/io.github.korvanta.Korvanta.desktop of the copy
    QString icon;         // share/icons/hicolor/scalable/apps/korvanta.svg of the copy
    QString program;      // the launcher beside bin/ (portable archive), else the binary itself
};

// The copy this process was started from, found from the binary's own path (bin/korvanta).
InstalledCopy thisCopy(const QString& binary);

// The shipped entry with its Exec line starting `program` and the mark added; empty when the
// program's path cannot be written into an Exec line or the shipped entry has no Exec line.
QByteArray menuEntry(const QByteArray& shipped, const QString& program);

// Both write to or remove from dataHome (XDG_DATA_HOME: applications/ and icons/). Return the
// German message for the player and whether it is done.
struct MenuEntryResult {
    bool done;
    QString message;
};
MenuEntryResult installMenuEntry(const InstalledCopy& copy, const QString& dataHome);
// Removes only Korvanta's own entry (and then its icon); a foreign file is left as it is.
MenuEntryResult removeMenuEntry(const QString& dataHome);

// The user's data folder: $XDG_DATA_HOME, else ~/.local/share.
QString userDataHome();

}  // namespace korvanta::ui
