#pragma once
// "Mit der Sitzung starten": an entry that starts Korvanta with the desktop session. On Linux an
// XDG autostart file, on Windows the value "Korvanta" under the user's Run key. Korvanta knows
// its own entry by a mark it writes into it (a line of the desktop file, an argument of the Run
// command), whatever program path the entry holds: whether it is on is read from the entry
// itself, never kept elsewhere; an own entry whose program is gone (the program moved) is
// repaired; removing it removes only an entry that Korvanta made.
#include <QString>

#include <optional>

namespace korvanta::ui {

class Autostart {
public:
    // program: what the entry starts. place: the autostart folder (Linux) or the registry key
    // (Windows); empty: the user's own.
    explicit Autostart(QString program, QString place = {});

    // Korvanta's own entry is there.
    bool on() const;
    // Empty when done, else why not, in German; nothing is changed then.
    QString enable();
    QString disable();
    // Korvanta's own entry made to start this program again when the program it starts is gone
    // (moved); one that starts another copy still there is left alone. Empty when done or nothing
    // was to do, else why not, in German.
    QString repair();

    // The file or registry value of the entry, for messages.
    QString where() const;

private:
    // The entry as it is stored; none when there is none.
    std::optional<QByteArray> read() const;
    // The entry this program writes; empty when its path cannot be written into one.
    QByteArray wanted() const;
    bool write(const QByteArray& entry);
    bool remove();

    QString program_;
    QString place_;
};

// The Exec line of a desktop entry that starts exactly `program`: the path quoted as desktop
// entries quote arguments; empty when the path cannot be written there (control characters).
QString desktopExec(const QString& program);

// The program an autostart entry starts (the Exec line's or the Run command's first word); empty
// when it names none.
QString autostartProgram(const QByteArray& entry);

// Whether an autostart entry's text carries Korvanta's mark (the desktop file on Linux, the Run
// command on Windows).
bool isOwnAutostartEntry(const QByteArray& entry);

}  // namespace korvanta::ui
