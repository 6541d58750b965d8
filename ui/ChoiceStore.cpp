#include "ui/ChoiceStore.h"

#include <QFile>
#include <QRegularExpression>
#include <QSettings>

#include <algorithm>
#include <memory>
#include <utility>

namespace korvanta::ui {

namespace {

std::unique_ptr<QSettings> open(const QString& fileName) {
    if (fileName.isEmpty())
        return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                           QStringLiteral("Korvanta"), QStringLiteral("Korvanta"));
    return std::make_unique<QSettings>(fileName, QSettings::NativeFormat);
}

std::optional<int> intOf(const QVariant& v) {
    bool ok = false;
    const int i = v.toString().trimmed().toInt(&ok);
    return ok ? std::optional<int>(i) : std::nullopt;
}

std::optional<bool> boolOf(const QVariant& v) {
    const QString s = v.toString().trimmed().toLower();
    if (s == QLatin1String("true") || s == QLatin1String("1")) return true;
    if (s == QLatin1String("false") || s == QLatin1String("0")) return false;
    return std::nullopt;
}

// Seven buttons written as "9,10,11,12,13,14,15" (gears 1 … 6, R).
QString buttonsText(const GearButtons& b) {
    QStringList parts;
    for (int n : b.button) parts << QString::number(n);
    return parts.join(QLatin1Char(','));
}

std::optional<GearButtons> buttonsOf(const QVariant& v) {
    // QSettings hands a comma list back as a string list.
    const QStringList parts = v.typeId() == QMetaType::QStringList
                                  ? v.toStringList()
                                  : v.toString().split(QLatin1Char(','));
    GearButtons b;
    if (parts.size() != static_cast<qsizetype>(b.button.size())) return std::nullopt;
    for (std::size_t i = 0; i < b.button.size(); ++i) {
        const auto n = intOf(parts[static_cast<qsizetype>(i)]);
        if (!n) return std::nullopt;
        b.button[i] = *n;
    }
    return b.valid() ? std::optional<GearButtons>(b) : std::nullopt;
}

const QString kFormatKey = QStringLiteral("format");
const QString kGuid = QStringLiteral("controller/guid");
const QString kName = QStringLiteral("controller/name");
const QString kIndex = QStringLiteral("controller/index");
const QString kSerial = QStringLiteral("controller/serial");
const QString kPath = QStringLiteral("controller/path");
const QString kButtons = QStringLiteral("lever/buttons");
const QString kSkipped = QStringLiteral("gears/skipped");
const QString kUp = QStringLiteral("keys/up");
const QString kDown = QStringLiteral("keys/down");
const QString kTray = QStringLiteral("program/tray");
const QString kTelemetryFormat = QStringLiteral("telemetry/format");
const QString kTelemetryAddress = QStringLiteral("telemetry/address");
const QString kTelemetryPort = QStringLiteral("telemetry/port");
const QString kLowest = QStringLiteral("gears/lowest");
const QString kResyncButton = QStringLiteral("lever/resync");
const QString kCarGears = QStringLiteral("gears/car");
const QString kClutch = QStringLiteral("clutch/on");
const QString kClutchAxis = QStringLiteral("clutch/axis");
const QString kClutchRest = QStringLiteral("clutch/rest");
const QString kClutchFull = QStringLiteral("clutch/full");
const QString kClutchPercent = QStringLiteral("clutch/percent");
// The pedal's own controller, when it is not the lever's, under this group as the lever's is under
// "controller/".
const QString kPedalController = QStringLiteral("clutch/controller/");

// The game's lowest gear as the file writes it.
const std::pair<LowestGear, QString> kLowestTexts[] = {
    {LowestGear::R, QStringLiteral("R")}, {LowestGear::N, QStringLiteral("N")}, {LowestGear::first, QStringLiteral("1")}};

// Returns false when a value stored makes no sense.
bool readGame(QSettings& s, GameChoices& g, const GearButtons& lever) {
    bool ok = true;
    if (s.contains(kTelemetryFormat)) {
        const QString key = s.value(kTelemetryFormat).toString().trimmed();
        if (key.toStdString() == telemetry::kAutomaticKey) {
            g.automatic = true;
        } else if (key != QLatin1String("off")) {
            g.format = telemetry::formatOfKey(key.toStdString());
            ok = ok && g.format;
        }
    }
    if (s.contains(kTelemetryAddress)) {
        g.address = s.value(kTelemetryAddress).toString().trimmed().toStdString();
        // The listener says what is wrong with an address it cannot take; here only what cannot be one.
        ok = ok && !g.address.empty() && g.address.size() <= 64;
    }
    if (s.contains(kTelemetryPort)) {
        const auto port = intOf(s.value(kTelemetryPort));
        ok = ok && port && *port >= 1 && *port <= 65535;
        if (ok) g.port = static_cast<std::uint16_t>(*port);
    }
    if (s.contains(kLowest)) {
        const QString text = s.value(kLowest).toString().trimmed();
        bool known = false;
        for (const auto& [lowest, t] : kLowestTexts)
            if (t == text) g.lowest = lowest, known = true;
        ok = ok && known;
    }
    if (s.contains(kResyncButton)) {
        const auto b = intOf(s.value(kResyncButton));
        ok = ok && b && *b >= 0 && *b <= kMaxButton;
        // A lever learned later may have taken the button: the lever keeps it, the resync has none.
        if (ok && std::find(lever.button.begin(), lever.button.end(), *b) == lever.button.end())
            g.resyncButton = *b;
    }
    return ok;
}

void writeGame(QSettings& s, const GameChoices& g) {
    const std::string key = g.automatic ? std::string(telemetry::kAutomaticKey)
                            : g.format  ? std::string(telemetry::infoOf(*g.format).key)
                                        : std::string("off");
    s.setValue(kTelemetryFormat, QString::fromStdString(key));
    s.setValue(kTelemetryAddress, QString::fromStdString(g.address));
    if (g.port) s.setValue(kTelemetryPort, g.port);
    for (const auto& [lowest, t] : kLowestTexts)
        if (lowest == g.lowest) s.setValue(kLowest, t);
    s.setValue(kResyncButton, g.resyncButton);
}

// A controller choice under `prefix` ("controller/" …); none when there is none, false when what
// is stored makes no sense.
bool readController(QSettings& s, const QString& prefix, std::optional<platform::ControllerChoice>& out) {
    if (!s.contains(prefix + QLatin1String("guid"))) return true;
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{32}$"));
    const QString guid = s.value(prefix + QLatin1String("guid")).toString();
    const auto index = intOf(s.value(prefix + QLatin1String("index"), 0));
    if (!hex.match(guid).hasMatch() || !index || *index < 0) return false;
    // Serial and path came later: files without them name the controller by GUID and index.
    out = platform::ControllerChoice{guid.toStdString(), s.value(prefix + QLatin1String("name")).toString().toStdString(),
                                     *index, s.value(prefix + QLatin1String("serial")).toString().toStdString(),
                                     s.value(prefix + QLatin1String("path")).toString().toStdString()};
    return true;
}

void writeController(QSettings& s, const QString& prefix, const platform::ControllerChoice& c) {
    s.setValue(prefix + QLatin1String("guid"), QString::fromStdString(c.guid));
    s.setValue(prefix + QLatin1String("name"), QString::fromStdString(c.name));
    s.setValue(prefix + QLatin1String("index"), c.index);
    if (!c.serial.empty()) s.setValue(prefix + QLatin1String("serial"), QString::fromStdString(c.serial));
    if (!c.path.empty()) s.setValue(prefix + QLatin1String("path"), QString::fromStdString(c.path));
}

// Returns false when a value stored makes no sense.
bool readGearbox(QSettings& s, GearboxChoices& g) {
    bool ok = true;
    const auto number = [&](const QString& key, int low, int high, int& field) {
        if (!s.contains(key)) return;
        const auto n = intOf(s.value(key));
        ok = ok && n && *n >= low && *n <= high;
        if (ok) field = *n;
    };
    number(kCarGears, kFewestCarGears, kLeverForwardGears, g.carGears);
    if (s.contains(kClutch)) {
        const auto on = boolOf(s.value(kClutch));
        ok = ok && on;
        g.clutch = on.value_or(false);
    }
    number(kClutchAxis, 0, kMaxAxis, g.pedal.axis);
    number(kClutchRest, kAxisMin, kAxisMax, g.pedal.rest);
    number(kClutchFull, kAxisMin, kAxisMax, g.pedal.full);
    number(kClutchPercent, 1, 100, g.pedal.percent);
    ok = readController(s, kPedalController, g.pedalController) && ok;
    return ok;
}

void writeGearbox(QSettings& s, const GearboxChoices& g) {
    s.setValue(kCarGears, g.carGears);
    s.setValue(kClutch, g.clutch);
    s.setValue(kClutchAxis, g.pedal.axis);
    s.setValue(kClutchRest, g.pedal.rest);
    s.setValue(kClutchFull, g.pedal.full);
    s.setValue(kClutchPercent, g.pedal.percent);
    if (g.pedalController) writeController(s, kPedalController, *g.pedalController);
}

// The further outputs: key and field, one row each.
struct OutputKey {
    QString key;
    bool Choices::*field;
};
const OutputKey kOutputKeys[] = {
    {QStringLiteral("outputs/controller"), &Choices::controllerButtons},
    {QStringLiteral("outputs/arduinoController"), &Choices::arduinoAsController},
    {QStringLiteral("outputs/releaseAfterShift"), &Choices::releaseAfterShift},
};

}  // namespace

ChoiceStore::ChoiceStore(QString fileName) : fileName_(std::move(fileName)) {}

QString ChoiceStore::location() const { return open(fileName_)->fileName(); }

Choices ChoiceStore::load() {
    problem_ = Problem::none;
    const auto s = open(fileName_);
    const QStringList keys = s->allKeys();
    if (s->status() != QSettings::NoError) {
        problem_ = Problem::unreadable;
        return {};
    }
    if (keys.isEmpty()) return {};  // nothing stored yet

    const auto format = intOf(s->value(kFormatKey));
    if (!format || *format < 1) {
        problem_ = Problem::foreign;
        return {};
    }
    if (*format > kFormat) {
        problem_ = Problem::newer;
        return {};
    }

    Choices c;
    bool ok = true;
    if (s->contains(kGuid)) {
        static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{32}$"));
        const QString guid = s->value(kGuid).toString();
        const auto index = intOf(s->value(kIndex, 0));
        ok = ok && hex.match(guid).hasMatch() && index && *index >= 0;
        // Serial and path came later: files without them name the controller by GUID and index.
        if (ok)
            c.controller = platform::ControllerChoice{guid.toStdString(), s->value(kName).toString().toStdString(),
                                                      *index, s->value(kSerial).toString().toStdString(),
                                                      s->value(kPath).toString().toStdString()};
    }
    if (s->contains(kButtons)) {
        const auto b = buttonsOf(s->value(kButtons));
        ok = ok && b;
        if (b) c.buttons = *b;
    }
    if (s->contains(kSkipped)) {
        const auto on = boolOf(s->value(kSkipped));
        ok = ok && on;
        c.skippedGears = on.value_or(false);
    }
    if (s->contains(kUp) || s->contains(kDown)) {
        const auto up = intOf(s->value(kUp)), down = intOf(s->value(kDown));
        const auto key = [](std::optional<int> k) { return k && *k >= 1 && *k <= 254; };
        ok = ok && key(up) && key(down) && *up != *down;
        if (ok) c.keys = ShiftKeys{static_cast<std::uint8_t>(*up), static_cast<std::uint8_t>(*down)};
    }
    if (s->contains(kTray)) {
        const auto on = boolOf(s->value(kTray));
        ok = ok && on;
        c.minimizeToTray = on.value_or(false);
    }
    for (const OutputKey& k : kOutputKeys) {
        if (!s->contains(k.key)) continue;
        const auto on = boolOf(s->value(k.key));
        ok = ok && on;
        c.*k.field = on.value_or(false);
    }
    ok = readGame(*s, c.game, c.buttons) && ok;
    ok = readGearbox(*s, c.gearbox) && ok;
    if (!ok) {
        // One value that makes no sense puts the whole file in doubt: the defaults apply.
        problem_ = Problem::foreign;
        return {};
    }
    return c;
}

bool ChoiceStore::save(const Choices& c) {
    {
        // QSettings keeps reporting a file it could not parse as faulty, also after writing it
        // anew: such a file goes first.
        const auto old = open(fileName_);
        old->allKeys();
        if (old->status() == QSettings::FormatError) QFile::remove(old->fileName());
    }
    const auto s = open(fileName_);
    s->clear();  // whatever else the file held
    s->setValue(kFormatKey, kFormat);
    if (c.controller) {
        s->setValue(kGuid, QString::fromStdString(c.controller->guid));
        s->setValue(kName, QString::fromStdString(c.controller->name));
        s->setValue(kIndex, c.controller->index);
        if (!c.controller->serial.empty()) s->setValue(kSerial, QString::fromStdString(c.controller->serial));
        if (!c.controller->path.empty()) s->setValue(kPath, QString::fromStdString(c.controller->path));
    }
    s->setValue(kButtons, buttonsText(c.buttons));
    s->setValue(kSkipped, c.skippedGears);
    if (c.keys) {
        s->setValue(kUp, c.keys->up);
        s->setValue(kDown, c.keys->down);
    }
    s->setValue(kTray, c.minimizeToTray);
    for (const OutputKey& k : kOutputKeys) s->setValue(k.key, c.*k.field);
    writeGame(*s, c.game);
    writeGearbox(*s, c.gearbox);
    s->sync();
    if (s->status() != QSettings::NoError) return false;
    problem_ = Problem::none;
    return true;
}

QString problemText(ChoiceStore::Problem problem) {
    switch (problem) {
    case ChoiceStore::Problem::none: return {};
    case ChoiceStore::Problem::unreadable: return QStringLiteral("Gespeicherte Wahl unlesbar!");
    case ChoiceStore::Problem::newer: return QStringLiteral("Gespeicherte Wahl zu neu!");
    case ChoiceStore::Problem::foreign: return QStringLiteral("Gespeicherte Wahl ungültig!");
    }
    return {};
}

QString problemDetail(ChoiceStore::Problem problem, const QString& location) {
    QString why;
    switch (problem) {
    case ChoiceStore::Problem::none: return {};
    case ChoiceStore::Problem::unreadable: why = QStringLiteral("lässt sich nicht lesen"); break;
    case ChoiceStore::Problem::newer: why = QStringLiteral("stammt von einer neueren Korvanta-Version"); break;
    case ChoiceStore::Problem::foreign: why = QStringLiteral("enthält keine gültige Korvanta-Wahl"); break;
    }
    return QStringLiteral("Die gespeicherte Wahl (%1) %2. Es gelten die Standardwerte; die Datei "
                          "bleibt unverändert, bis Sie hier etwas ändern.")
        .arg(location, why);
}

}  // namespace korvanta::ui
