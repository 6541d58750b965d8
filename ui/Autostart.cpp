#include "ui/Autostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>

namespace korvanta::ui {

namespace {

// The Run command's last argument (the program ignores it) and the desktop file's line by which
// an entry is known as Korvanta's own.
#ifdef _WIN32
const QString kRunKey = QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
const QString kValue = QStringLiteral("Korvanta");
const QByteArray kRunMark = " --autostart";  // the uninstaller (packaging/windows) knows it too
#else
const QString kFileName = QStringLiteral("korvanta.desktop");
const QByteArray kDesktopMark = "X-Korvanta-Autostart=true";
#endif

}  // namespace

QString desktopExec(const QString& program) {
    for (const QChar c : program)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) return {};
    // Quoted as one argument: inside the quotes ", `, $ and \ take a backslash; then every
    // backslash is doubled because the value is a string; % becomes %% for the field codes.
    QString quoted;
    for (const QChar c : program) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    quoted.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    quoted.replace(QLatin1String("%"), QLatin1String("%%"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString autostartProgram(const QByteArray& entry) {
#ifdef _WIN32
    // The quoted path at the start of the Run command.
    if (!entry.startsWith('"')) return {};
    const qsizetype end = entry.indexOf('"', 1);
    return end < 0 ? QString() : QString::fromUtf8(entry.mid(1, end - 1));
#else
    for (const QByteArray& line : entry.split('\n')) {
        if (!line.startsWith("Exec=")) continue;
        // Undone in the reverse order of desktopExec: %%, the string's backslashes, the quoting.
        QString value = QString::fromUtf8(line.mid(5)).replace(QLatin1String("%%"), QLatin1String("%"));
        QString unescaped;
        for (qsizetype i = 0; i < value.size(); ++i) {
            if (value[i] == QLatin1Char('\\') && i + 1 < value.size()) {
                const QChar c = value[++i];
                unescaped += c == QLatin1Char('s') ? QChar(' ') : c == QLatin1Char('t') ? QChar('\t') : c;
            } else {
                unescaped += value[i];
            }
        }
        if (!unescaped.startsWith(QLatin1Char('"'))) return unescaped.section(QLatin1Char(' '), 0, 0);
        QString program;
        for (qsizetype i = 1; i < unescaped.size(); ++i) {
            if (unescaped[i] == QLatin1Char('"')) return program;
            if (unescaped[i] == QLatin1Char('\\') && i + 1 < unescaped.size()) ++i;
            program += unescaped[i];
        }
        return {};
    }
    return {};
#endif
}

bool isOwnAutostartEntry(const QByteArray& entry) {
#ifdef _WIN32
    // Earlier versions wrote the quoted path of Korvanta.exe alone, without the mark.
    return entry.endsWith(kRunMark) ||
           (entry.startsWith('"') && entry.toLower().endsWith("\\korvanta.exe\"") && entry.count('"') == 2);
#else
    for (const QByteArray& line : entry.split('\n'))
        if (line.trimmed() == kDesktopMark) return true;
    return false;
#endif
}

Autostart::Autostart(QString program, QString place) : program_(std::move(program)), place_(std::move(place)) {
#ifdef _WIN32
    if (place_.isEmpty()) place_ = kRunKey;
#else
    if (place_.isEmpty())
        place_ = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart");
#endif
}

bool Autostart::on() const {
    const auto entry = read();
    return entry && isOwnAutostartEntry(*entry);
}

QString Autostart::enable() {
    if (const auto existing = read(); existing && !isOwnAutostartEntry(*existing)) {
#ifdef _WIN32
        return QStringLiteral("Unter „%1“ startet schon ein anderes Programm (%2); Korvanta ändert das nicht.")
            .arg(where(), QString::fromUtf8(*existing));
#else
        return QStringLiteral("„%1“ gibt es schon und stammt nicht von Korvanta; Korvanta ändert sie nicht.")
            .arg(where());
#endif
    }
    const QByteArray entry = wanted();
    if (entry.isEmpty())
        return QStringLiteral("Der Pfad „%1“ lässt sich nicht in einen Autostart-Eintrag schreiben.").arg(program_);
    if (!write(entry) || read() != entry)
        return QStringLiteral("Der Autostart-Eintrag „%1“ ließ sich nicht schreiben.").arg(where());
    return {};
}

QString Autostart::disable() {
    if (!on()) return {};  // not ours, or not there: nothing to take away
    if (!remove() || read())
        return QStringLiteral("Der Autostart-Eintrag „%1“ ließ sich nicht entfernen.").arg(where());
    return {};
}

QString Autostart::repair() {
    if (!on() || read() == wanted()) return {};
    // Another copy that is still there: the one the player ticked keeps starting.
    if (const QString other = autostartProgram(*read()); !other.isEmpty() && QFileInfo::exists(other)) return {};
    return enable();
}

#ifdef _WIN32

QString Autostart::where() const { return place_ + QLatin1Char('\\') + kValue; }

std::optional<QByteArray> Autostart::read() const {
    const QSettings run(place_, QSettings::NativeFormat);
    if (!run.contains(kValue)) return std::nullopt;
    return run.value(kValue).toString().toUtf8();
}

QByteArray Autostart::wanted() const {
    // The program quoted for a path with spaces, then the mark.
    return (QLatin1Char('"') + QDir::toNativeSeparators(program_) + QLatin1Char('"')).toUtf8() + kRunMark;
}

bool Autostart::write(const QByteArray& entry) {
    QSettings run(place_, QSettings::NativeFormat);
    run.setValue(kValue, QString::fromUtf8(entry));
    run.sync();
    return run.status() == QSettings::NoError;
}

bool Autostart::remove() {
    QSettings run(place_, QSettings::NativeFormat);
    run.remove(kValue);
    run.sync();
    return run.status() == QSettings::NoError;
}

#else

QString Autostart::where() const { return QDir(place_).filePath(kFileName); }

std::optional<QByteArray> Autostart::read() const {
    QFile file(where());
    if (!file.exists()) return std::nullopt;
    // An entry that cannot be read is kept as something that is not ours.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray Autostart::wanted() const {
    const QString exec = desktopExec(program_);
    if (exec.isEmpty()) return {};
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Korvanta\n"
           "Comment=H-Schaltung für sequentielle Spiele\n"
           "Exec=" + exec.toUtf8() + "\n"
           "Icon=korvanta\n"
           "Terminal=false\n" + kDesktopMark + "\n";
}

bool Autostart::write(const QByteArray& entry) {
    QSaveFile file(where());
    return QDir().mkpath(place_) && file.open(QIODevice::WriteOnly) && file.write(entry) == entry.size() &&
           file.commit();
}

bool Autostart::remove() { return QFile::remove(where()); }

#endif

}  // namespace korvanta::ui
