#include "ui/Autostart.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>

namespace korvanta::ui {

namespace {

#ifdef _WIN32
const QString kRunKey = QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
const QString kValue = QStringLiteral("Korvanta");

// What the Run value holds: the program, quoted for a path with spaces.
QString runCommand(const QString& program) {
    return QLatin1Char('"') + QDir::toNativeSeparators(program) + QLatin1Char('"');
}
#else
const QString kFileName = QStringLiteral("korvanta.desktop");
// The line by which an entry is known as Korvanta's own.
const QByteArray kMark = "X-Korvanta-Autostart=true";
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

Autostart::Autostart(QString program, QString place) : program_(std::move(program)), place_(std::move(place)) {
#ifdef _WIN32
    if (place_.isEmpty()) place_ = kRunKey;
#else
    if (place_.isEmpty())
        place_ = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart");
#endif
}

#ifdef _WIN32

QString Autostart::where() const { return place_ + QLatin1Char('\\') + kValue; }

bool Autostart::on() const {
    const QSettings run(place_, QSettings::NativeFormat);
    return run.value(kValue).toString() == runCommand(program_);
}

QString Autostart::enable() {
    QSettings run(place_, QSettings::NativeFormat);
    const QString existing = run.value(kValue).toString();
    if (!existing.isEmpty() && existing != runCommand(program_))
        return QStringLiteral("Unter „%1“ startet schon ein anderes Programm (%2); Korvanta ändert das nicht.")
            .arg(where(), existing);
    run.setValue(kValue, runCommand(program_));
    run.sync();
    if (run.status() != QSettings::NoError || !on())
        return QStringLiteral("Der Autostart-Eintrag „%1“ ließ sich nicht schreiben.").arg(where());
    return {};
}

QString Autostart::disable() {
    if (!on()) return {};  // not ours, or not there: nothing to take away
    QSettings run(place_, QSettings::NativeFormat);
    run.remove(kValue);
    run.sync();
    if (run.status() != QSettings::NoError || run.contains(kValue))
        return QStringLiteral("Der Autostart-Eintrag „%1“ ließ sich nicht entfernen.").arg(where());
    return {};
}

#else

QString Autostart::where() const { return QDir(place_).filePath(kFileName); }

bool Autostart::on() const {
    QFile file(where());
    if (!file.open(QIODevice::ReadOnly)) return false;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.trimmed() == kMark) return true;
    return false;
}

QString Autostart::enable() {
    if (QFile::exists(where()) && !on())
        return QStringLiteral("„%1“ gibt es schon und stammt nicht von Korvanta; Korvanta ändert sie nicht.")
            .arg(where());
    const QString exec = desktopExec(program_);
    if (exec.isEmpty())
        return QStringLiteral("Der Pfad „%1“ lässt sich nicht in einen Autostart-Eintrag schreiben.").arg(program_);
    const QByteArray entry = "[Desktop Entry]\n"
                             "Type=Application\n"
                             "Name=Korvanta\n"
                             "Comment=H-Schaltung für sequentielle Spiele\n"
                             "Exec=" + exec.toUtf8() + "\n"
                             "Icon=korvanta\n"
                             "Terminal=false\n" + kMark + "\n";
    QSaveFile file(where());
    if (!QDir().mkpath(place_) || !file.open(QIODevice::WriteOnly) || file.write(entry) != entry.size() ||
        !file.commit())
        return QStringLiteral("Der Autostart-Eintrag „%1“ ließ sich nicht schreiben.").arg(where());
    return {};
}

QString Autostart::disable() {
    if (!on()) return {};  // not ours, or not there: nothing to take away
    if (!QFile::remove(where()))
        return QStringLiteral("Der Autostart-Eintrag „%1“ ließ sich nicht entfernen.").arg(where());
    return {};
}

#endif

}  // namespace korvanta::ui
