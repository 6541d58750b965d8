/*
 * Translates between virtual-key codes and Qt keys, and words the German list of choosable keys.
 * isShiftKeyChoice gates both halves: a code it refuses gets neither a Qt key nor a label. The way
 * back searches the choices through qtKeyOf instead of keeping a second table, so a key added
 * there is found in both directions. The list asks choiceLabel about each table entry and drops
 * repeats.
 */
#include "ui/QtKeys.h"

#include <QStringList>

#include <cctype>

#include "output/ShiftKeys.h"
#include "platform/Keys.h"

namespace korvanta::ui {

// F-keys, letters and digits by their codes, the keypad with Qt's keypad modifier, the rest by name.
std::optional<QKeyCombination> qtKeyOf(std::uint8_t vk) {
    if (!korvanta::isShiftKeyChoice(vk)) return std::nullopt;
    // Both numberings are consecutive, so the offset carries over: 0x74 is four past 0x70 and
    // gives Key_F5.
    if (vk >= 0x70 && vk <= 0x7B) return Qt::Key(Qt::Key_F1 + (vk - 0x70));
    // Qt numbers these keys by the same ASCII values, so the code passes through unchanged.
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) return Qt::Key(vk);
    // 0x65 gives Key_5 with the keypad modifier, which keeps it apart from the digit 5 above.
    if (vk >= 0x60 && vk <= 0x69) return Qt::KeypadModifier | Qt::Key(Qt::Key_0 + (vk - 0x60));
    switch (vk) {
    case 0x6A: return Qt::KeypadModifier | Qt::Key_Asterisk;
    case 0x6B: return Qt::KeypadModifier | Qt::Key_Plus;
    case 0x6D: return Qt::KeypadModifier | Qt::Key_Minus;
    case 0x6E: return Qt::KeypadModifier | Qt::Key_Period;
    case 0x6F: return Qt::KeypadModifier | Qt::Key_Slash;
    case 0x21: return Qt::Key_PageUp;
    case 0x22: return Qt::Key_PageDown;
    case 0x23: return Qt::Key_End;
    case 0x24: return Qt::Key_Home;
    case 0x25: return Qt::Key_Left;
    case 0x26: return Qt::Key_Up;
    case 0x27: return Qt::Key_Right;
    case 0x28: return Qt::Key_Down;
    case 0x2D: return Qt::Key_Insert;
    case 0x2E: return Qt::Key_Delete;
    case 0x20: return Qt::Key_Space;
    case 0x0D: return Qt::Key_Return;
    case 0x08: return Qt::Key_Backspace;
    case 0xBC: return Qt::Key_Comma;
    case 0xBE: return Qt::Key_Period;
    default: return std::nullopt;
    }
}

std::optional<std::uint8_t> virtualKeyOf(QKeyCombination qt) {
    // The German keypad's decimal key types a comma.
    if (qt == (Qt::KeypadModifier | Qt::Key_Comma)) return std::uint8_t{0x6E};
    // The comparison includes modifiers, so a key held with Ctrl matches nothing and keypad 5 is
    // not taken for the digit 5.
    for (const std::uint8_t vk : korvanta::shiftKeyChoices())
        if (qtKeyOf(vk) == qt) return vk;
    return std::nullopt;
}

namespace {

// Keys named in the list by the run they belong to: F-keys, letters, digits.
enum class Run { None, FKey, Letter, Digit };

Run runOf(const platform::Key& key) {
    if (key.vk >= 0x70 && key.vk <= 0x87) return Run::FKey;
    // isalpha and isdigit are undefined for negative values other than EOF, hence the cast from a
    // char that may be signed.
    if (std::isalpha(static_cast<unsigned char>(key.typed))) return Run::Letter;
    if (std::isdigit(static_cast<unsigned char>(key.typed))) return Run::Digit;
    return Run::None;
}

QString germanName(std::uint8_t vk) {
    if (vk >= 0x60 && vk <= 0x6F) return QStringLiteral("der Ziffernblock");
    if (vk >= 0x25 && vk <= 0x28) return QStringLiteral("die Pfeiltasten");
    switch (vk) {
    case 0x21: case 0x22: return QStringLiteral("Bild auf/ab");
    case 0x23: return QStringLiteral("Ende");
    case 0x24: return QStringLiteral("Pos1");
    case 0x2D: return QStringLiteral("Einfg");
    case 0x2E: return QStringLiteral("Entf");
    case 0x20: return QStringLiteral("Leertaste");
    case 0x0D: return QStringLiteral("Eingabe");
    case 0x08: return QStringLiteral("Rücktaste");
    case 0xBC: return QStringLiteral("Komma");
    case 0xBE: return QStringLiteral("Punkt");
    default: return {};
    }
}

}  // namespace

QString choiceLabel(std::uint8_t vk) {
    const platform::Key* key = platform::keyForVk(vk);
    if (!key || !korvanta::isShiftKeyChoice(vk)) return {};
    const Run run = runOf(*key);
    if (run == Run::None) return germanName(vk);
    // The run's first and last choosable key, as the table orders them.
    const char* first = nullptr;
    const char* last = nullptr;
    for (const platform::Key& k : platform::keys()) {
        if (!korvanta::isShiftKeyChoice(k.vk) || runOf(k) != run) continue;
        if (!first) first = k.name;
        last = k.name;
    }
    // A run with one choosable key shows its name alone, not a range from it to itself.
    return first == last ? QString::fromLatin1(first) : QStringLiteral("%1–%2").arg(QLatin1String(first), QLatin1String(last));
}

QString choosableKeysText() {
    QStringList labels;
    for (const platform::Key& key : platform::keys()) {
        const QString label = choiceLabel(key.vk);
        // Keys of one run or group share a label; the first one met fixes its place in the list.
        if (!label.isEmpty() && !labels.contains(label)) labels << label;
    }
    // A lone label needs no "und", and takeLast must not be called on an empty list.
    if (labels.size() < 2) return labels.join(QString());
    const QString lastLabel = labels.takeLast();
    return labels.join(QStringLiteral(", ")) + QStringLiteral(" und ") + lastLabel;
}

}  // namespace korvanta::ui
