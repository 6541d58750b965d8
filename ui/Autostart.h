#pragma once
// "Mit der Sitzung starten": an entry that starts Korvanta with the desktop session. On Linux an
// XDG autostart file, on Windows the value "Korvanta" under the user's Run key. Whether it is on
// is read from that entry itself, never kept elsewhere; removing it removes only an entry that
// Korvanta made.
#include <QString>

namespace korvanta::ui {

class Autostart {
public:
    // program: what the entry starts. place: the autostart folder (Linux) or the registry key
    // (Windows); empty: the user's own.
    explicit Autostart(QString program, QString place = {});

    bool on() const;
    // Empty when done, else why not, in German; nothing is changed then.
    QString enable();
    QString disable();

    // The file or registry value of the entry, for messages.
    QString where() const;

private:
    QString program_;
    QString place_;
};

// The Exec line of a desktop entry that starts exactly `program`: the path quoted as desktop
// entries quote arguments; empty when the path cannot be written there (control characters).
QString desktopExec(const QString& program);

}  // namespace korvanta::ui
