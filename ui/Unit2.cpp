#include "ui/Unit2.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QKeyEvent>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPalette>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QToolTip>

#include <algorithm>
#include <optional>
#include <vector>

#include "output/ShiftKeys.h"
#include "ui/QtKeys.h"
#include "ui/Style.h"
#include "ui/WindowPlacement.h"

using korvanta::ui::place;
using korvanta::ui::placeLabel;
using korvanta::ui::whiteBand;

namespace {

using korvanta::ui::qtKeyOf;
using korvanta::ui::virtualKeyOf;

QLabel* label(QWidget* parent, const char* name, const QString& text, QRect geometry,
              void (*style)(QLabel*) = nullptr) {
    auto* l = new QLabel(text, parent);
    if (style) style(l);
    placeLabel(l, name, geometry);
    return l;
}

void bold(QLabel* l) {
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
}

void italic(QLabel* l) {
    QFont f = l->font();
    f.setItalic(true);
    l->setFont(f);
}

void wrapped(QLabel* l) {
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

QCheckBox* checkBox(QWidget* parent, const char* name, const QString& text, QRect geometry,
                    bool checked, bool enabled) {
    auto* box = new QCheckBox(text, parent);
    box->setChecked(checked);
    box->setEnabled(enabled);
    place(box, name, geometry);
    return box;
}

// A check box whose caption wraps onto further lines when it is wider than the box, like a
// word-wrapped label; the box then grows downwards (see fitCaption).
class WrappingCheckBox final : public QCheckBox {
public:
    using QCheckBox::QCheckBox;

    // Keeps the width and takes as many lines as the caption needs at it.
    void fitCaption() {
        const QRect text = captionRect(1000);
        const QRect needed =
            fontMetrics().boundingRect(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, this->text());
        resize(width(), std::max(height(), needed.bottom() + 1 + text.top()));
    }

protected:
    void paintEvent(QPaintEvent* e) override {
        if (height() <= kRow) return QCheckBox::paintEvent(e);
        // The box and the first line share the first row; further lines go below.
        QStylePainter p(this);
        QStyleOptionButton opt;
        initStyleOption(&opt);
        opt.rect.setHeight(kRow);
        opt.text.clear();
        p.drawControl(QStyle::CE_CheckBox, opt);
        p.drawItemText(captionRect(height()), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, palette(),
                       isEnabled(), text(), QPalette::WindowText);
    }

private:
    static constexpr int kRow = 17;  // the height of one row, as the window places the box

    // Where the caption goes: right of the box, its first line centred in the first row.
    QRect captionRect(int bottom) const {
        QStyleOptionButton opt;
        initStyleOption(&opt);
        opt.rect = QRect(0, 0, width(), kRow);
        const QRect contents = style()->subElementRect(QStyle::SE_CheckBoxContents, &opt, this);
        const int top = (kRow - fontMetrics().height()) / 2;
        return QRect(contents.left(), top, contents.width(), bottom - top);
    }
};

QString shown(QKeyCombination qt) { return QKeySequence(qt).toString(QKeySequence::NativeText); }

bool isModifierKey(int key) {
    switch (key) {
    case Qt::Key_Shift: case Qt::Key_Control: case Qt::Key_Alt: case Qt::Key_AltGr: case Qt::Key_Meta:
    case Qt::Key_Super_L: case Qt::Key_Super_R: case Qt::Key_Hyper_L: case Qt::Key_Hyper_R:
        return true;
    default:
        return false;
    }
}

constexpr Qt::KeyboardModifiers kHeldModifiers =
    Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

// A hot-key field: one key without modifiers. Every plain key is the field's while it has the
// focus (so a gear shortcut letter is offered as a choice instead of shifting); Tab still moves on,
// and keys held with Ctrl, Alt or the Windows key still reach the application's shortcuts (Alt+F4).
class ShiftKeyField final : public QKeySequenceEdit {
public:
    ShiftKeyField(QKeyCombination shownKey, std::function<void(const QKeyEvent&)> onKey, QWidget* parent)
        : QKeySequenceEdit(QKeySequence(shownKey), parent), onKey_(std::move(onKey)) {}

protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::ShortcutOverride) {
            const auto* k = static_cast<QKeyEvent*>(e);
            if (!(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) e->accept();
            return true;
        }
        if (e->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(e)->key();
            if (key == Qt::Key_Tab || key == Qt::Key_Backtab) return QWidget::event(e);
        }
        return QKeySequenceEdit::event(e);
    }
    void keyPressEvent(QKeyEvent* e) override {
        e->accept();
        if (!e->isAutoRepeat()) onKey_(*e);
    }
    void keyReleaseEvent(QKeyEvent* e) override { e->accept(); }

private:
    std::function<void(const QKeyEvent&)> onKey_;
};

// The application command whose shortcut is this key, if any: a key Korvanta sends would run it
// whenever one of Korvanta's windows has the focus. A keypad key also runs the shortcut of the
// same key without the keypad.
QAction* commandWithShortcut(QKeyCombination qt) {
    const QKeySequence exact(qt);
    const QKeySequence plain(qt.key());
    for (QWidget* window : QApplication::topLevelWidgets())
        for (QAction* action : window->findChildren<QAction*>())
            if (!action->shortcut().isEmpty() &&
                (action->shortcut() == exact || action->shortcut() == plain))
                return action;
    return nullptr;
}

QString commandName(const QAction* action) {
    QString name = action->text().remove(QLatin1Char('&'));
    if (const auto* menu = qobject_cast<const QMenu*>(action->parent()))
        name = menu->title().remove(QLatin1Char('&')) + QStringLiteral(" › ") + name;
    return name;
}

}  // namespace

TForm2::TForm2(std::function<void()> disableFunctionTest, QWidget* parent)
    : QWidget(parent, Qt::Tool), disableFunctionTest_(std::move(disableFunctionTest)) {
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Einstellungen"));
    setFont(korvanta::ui::windowFont());
    setFixedSize(350, 443);
    move(0, 0);

    Shape1 = whiteBand(this, "Shape1", {0, 0, 349, 57});
    Label1 = label(this, "Label1", QStringLiteral("Einstellungen"), {8, 16, 125, 25}, [](QLabel* l) {
        QFont f = l->font();
        f.setPixelSize(21);
        l->setFont(f);
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, QColor(0, 128, 0));
        l->setPalette(p);
    });
    Label2 = label(this, "Label2", QStringLiteral("Emulationsmethode auswählen:"), {8, 72, 179, 13}, bold);
    CB_dinput = checkBox(this, "CB_dinput", QStringLiteral("DirectX Input (empfohlen)"), {20, 106, 157, 17}, true, false);
    CB_PostKey = checkBox(this, "CB_PostKey", QStringLiteral("PostKeyEx32"), {20, 137, 97, 17}, true, false);
    CB_Keybd = checkBox(this, "CB_Keybd", QStringLiteral("Pascal Keybd Event"), {20, 168, 157, 17}, true, false);
    CB_PostMessage = checkBox(this, "CB_PostMessage", QStringLiteral("PostMessage"), {20, 200, 97, 17}, true, false);
    // What each method does when it is the only one ticked.
    CB_dinput->setToolTip(QStringLiteral(
        "Allein gewählt: drückt die Taste und hält sie bis zur nächsten Schaltung mit derselben Taste. "
        "Ein Spiel, das beim Loslassen schaltet, hinkt dann eine Schaltung hinterher "
        "(siehe „Taste nach jeder Schaltung loslassen“ unter „Weitere Ausgaben“)."));
    CB_PostKey->setToolTip(QStringLiteral("Allein gewählt: ein kurzer Druck der Taste bei jeder Schaltung."));
    CB_Keybd->setToolTip(CB_dinput->toolTip());
    CB_PostMessage->setToolTip(QStringLiteral(
        "Allein gewählt: erreicht nur Korvantas eigenes Fenster, kein Spiel."));
    CB_Arduino = new WrappingCheckBox(QStringLiteral("Arduino micro / Leonardo"), this);
    place(CB_Arduino, "CB_Arduino", {20, 232, 174, 17});
    Label3 = label(this, "Label3", QStringLiteral("Hinweis:"), {200, 96, 40, 13}, italic);
    Label4 = label(this, "Label4",
                   QStringLiteral("Die Emulationsmethode kann geändert werden, wenn das Programm, das Sie "
                                  "steuern möchten auf keine Steuerbefehle reagiert. DirectX Input sollte "
                                  "für Spiele dennoch standardmäßig aktiviert sein."),
                   {200, 115, 142, 102}, wrapped);
    CB_user = checkBox(this, "CB_user", QStringLiteral("Benutzerdefiniert"), {200, 232, 142, 17}, false, true);
    Label5 = label(this, "Label5", QStringLiteral("Tastenbelegung ändern:"), {8, 264, 137, 13}, bold);
    Label6 = label(this, "Label6", QStringLiteral("Hochschalten:"), {20, 283, 68, 13});
    Hochschalttaste = new ShiftKeyField(Qt::Key_F4, [this](const QKeyEvent& k) { chooseShiftKey(Hochschalttaste, k); }, this);
    Hochschalttaste->setEnabled(false);
    place(Hochschalttaste, "Hochschalttaste", {103, 283, 53, 19});
    Label7 = label(this, "Label7", QStringLiteral("Runterschalten:"), {20, 308, 77, 13});
    Runterschalttaste = new ShiftKeyField(Qt::Key_F3, [this](const QKeyEvent& k) { chooseShiftKey(Runterschalttaste, k); }, this);
    Runterschalttaste->setEnabled(false);
    place(Runterschalttaste, "Runterschalttaste", {103, 308, 53, 19});
    Label8 = label(this, "Label8", QStringLiteral("Hinweis:"), {200, 264, 40, 13}, italic);
    Label9 = label(this, "Label9",
                   QStringLiteral("Ändern Sie die Tasten, die zum Hoch- und Runterschalten emuliert werden "
                                  "sollen, falls die Tastenbelegungen nicht im Spiel geändert werden können."),
                   {200, 283, 142, 99}, wrapped);
    Label10 = label(this, "Label10", QStringLiteral("COM-Port ändern (für Arduino):"), {8, 333, 176, 13}, bold);
    Label11 = label(this, "Label11", QStringLiteral("COM-Port:"), {20, 352, 51, 13});
    COMPortEdit = new QLineEdit(QStringLiteral("1"), this);
    COMPortEdit->setMaxLength(2);
    COMPortEdit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,2}")), COMPortEdit));
    place(COMPortEdit, "COMPort", {103, 352, 53, 21});
    COMPortEdit->installEventFilter(this);
    Shape2 = whiteBand(this, "Shape2", {0, 388, 349, 57});
    Button1 = new QPushButton(QStringLiteral("&OK"), this);
    place(Button1, "Button1", {245, 403, 89, 25});

    // Tab order: OK, Benutzerdefiniert, the four methods, the hot keys, Arduino, COM port.
    const QList<QWidget*> tabOrder{Button1,  CB_user,         CB_dinput,         CB_PostKey,
                                   CB_Keybd, CB_PostMessage,  Hochschalttaste,   Runterschalttaste,
                                   CB_Arduino, COMPortEdit};
    for (qsizetype i = 0; i + 1 < tabOrder.size(); ++i) setTabOrder(tabOrder[i], tabOrder[i + 1]);
    Button1->setFocus();
    Button1->setDefault(true);

    // The rules run whenever the tick really changes: from the user or from code, enabled or not.
    connect(CB_user, &QCheckBox::toggled, this, [this] { CB_userClick(); });
    connect(CB_Arduino, &QCheckBox::toggled, this, [this] { CB_ArduinoClick(); });
    // A key method ticked off (by the player, or by the Arduino choice) holds no key any more.
    for (QCheckBox* method : {CB_dinput, CB_PostKey, CB_Keybd, CB_PostMessage})
        connect(method, &QCheckBox::toggled, this, [this](bool on) {
            if (!on) emit methodsChanged();
        });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
}

void TForm2::Show() {
    if (!isVisible()) {
        korvanta::ui::placeOnScreen(*this);
        show();
    }
}

void TForm2::CB_userClick() {
    const bool custom = CB_user->isChecked();
    for (QCheckBox* box : {CB_dinput, CB_PostKey, CB_Keybd, CB_PostMessage}) box->setEnabled(custom);
    // The tick unlocks the keys for editing and shows that chosen keys apply; unticked, F4 and
    // F3 apply again.
    Hochschalttaste->setEnabled(custom);
    Runterschalttaste->setEnabled(custom);
    if (custom || (upKey_ == korvanta::platform::VK_F4 && downKey_ == korvanta::platform::VK_F3)) return;
    upKey_ = korvanta::platform::VK_F4;
    downKey_ = korvanta::platform::VK_F3;
    Hochschalttaste->setKeySequence(QKeySequence(Qt::Key_F4));
    Runterschalttaste->setKeySequence(QKeySequence(Qt::Key_F3));
    emit shiftKeysChanged();
}

void TForm2::CB_ArduinoClick() {
    for (QCheckBox* box : {CB_dinput, CB_PostKey, CB_Keybd, CB_PostMessage}) box->setEnabled(false);
    for (QCheckBox* box : {CB_dinput, CB_PostKey, CB_Keybd, CB_PostMessage}) box->setChecked(false);
    CB_Arduino->setChecked(true);
    CB_Arduino->setText(QStringLiteral("Arduino (zum entfernen neustarten)"));
    // Like a wrapped label: keep the place and width ("Benutzerdefiniert" sits to the right) and
    // grow downwards when the font here is wider than the one the box was laid out with.
    static_cast<WrappingCheckBox*>(CB_Arduino)->fitCaption();
    CB_Arduino->setEnabled(false);
    if (disableFunctionTest_) disableFunctionTest_();
    CB_user->setEnabled(false);
    // Runs the custom rule when the box was unticked: the key methods may then be added again.
    CB_user->setChecked(true);
}

void TForm2::Button1Click() { hide(); }

bool TForm2::Arduino() const { return CB_Arduino->isChecked(); }
bool TForm2::DirectXInput() const { return CB_dinput->isChecked(); }
bool TForm2::PostKeyEx32() const { return CB_PostKey->isChecked(); }
bool TForm2::Keybd() const { return CB_Keybd->isChecked(); }
bool TForm2::PostMessage() const { return CB_PostMessage->isChecked(); }
std::string TForm2::COMPort() const { return COMPortEdit->text().toStdString(); }
std::uint8_t TForm2::UpKey() const { return upKey_; }
std::uint8_t TForm2::DownKey() const { return downKey_; }

bool TForm2::eventFilter(QObject* watched, QEvent* event) {
    // The COM port field claims only what it takes: digits and the editing keys. Any other plain
    // character is left to the application's shortcuts (R, N, A, Y) instead of being swallowed.
    if (watched == COMPortEdit && event->type() == QEvent::ShortcutOverride) {
        const auto* k = static_cast<QKeyEvent*>(event);
        const QString text = k->text();
        const bool printable = text.size() == 1 && text.front().isPrint();
        const bool withCommandKey = k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        if (printable && !withCommandKey && !text.front().isDigit()) return true;  // left unclaimed
    }
    return QWidget::eventFilter(watched, event);
}

QString TForm2::shiftKeyRefusal(const QKeySequenceEdit* field, std::uint8_t vk) const {
    const std::optional<QKeyCombination> qt = qtKeyOf(vk);
    if (!qt || !korvanta::isShiftKeyChoice(vk))
        return QStringLiteral("Diese Taste kann nicht gesendet werden.");
    if (typesOnLayout_ && !typesOnLayout_(vk))
        return QStringLiteral("„%1“ gibt es auf der aktiven Tastaturbelegung nicht; Korvanta könnte "
                              "diese Taste nicht senden. Bitte eine andere Taste wählen.")
            .arg(shown(*qt));
    if (const QAction* command = commandWithShortcut(*qt))
        return QStringLiteral("„%1“ ist in Korvanta selbst belegt (%2) und würde dort schalten, "
                              "solange Korvanta im Vordergrund ist. Bitte eine andere Taste wählen.")
            .arg(shown(*qt), commandName(command));
    const bool up = field == Hochschalttaste;
    if ((up ? downKey_ : upKey_) == vk)
        return QStringLiteral("„%1“ ist schon die Taste zum %2. Hoch- und Runterschalten brauchen "
                              "verschiedene Tasten.")
            .arg(shown(*qt), up ? QStringLiteral("Runterschalten") : QStringLiteral("Hochschalten"));
    return {};
}

void TForm2::chooseShiftKey(QKeySequenceEdit* field, const QKeyEvent& key) {
    QString refusal;
    std::uint8_t vk = 0;
    if (isModifierKey(key.key()) || (key.modifiers() & kHeldModifiers)) {
        refusal = QStringLiteral("Bitte eine einzelne Taste ohne Strg, Alt, Umschalt oder Windows-Taste drücken.");
    } else if (const auto chosen = virtualKeyOf(QKeyCombination(key.modifiers() & Qt::KeypadModifier,
                                                                Qt::Key(key.key())))) {
        vk = *chosen;
        refusal = shiftKeyRefusal(field, vk);
    } else {
        const QString name = shown(QKeyCombination(key.modifiers() & Qt::KeypadModifier, Qt::Key(key.key())));
        refusal = QStringLiteral("„%1“ kann nicht gesendet werden. Möglich sind %2.")
                      .arg(name.isEmpty() ? QStringLiteral("Diese Taste") : name, korvanta::ui::choosableKeysText());
    }
    if (!refusal.isEmpty()) {
        // The field keeps its key; the reason shows at the field.
        QToolTip::showText(field->mapToGlobal(QPoint(0, field->height())), refusal, field);
        return;
    }
    QToolTip::hideText();
    std::uint8_t& current = field == Hochschalttaste ? upKey_ : downKey_;
    if (current == vk) return;
    current = vk;
    field->setKeySequence(QKeySequence(*qtKeyOf(vk)));
    emit shiftKeysChanged();
}

void TForm2::setLayoutCheck(std::function<bool(std::uint8_t)> typesOnLayout) {
    typesOnLayout_ = std::move(typesOnLayout);
}

void TForm2::setShiftKeys(std::uint8_t up, std::uint8_t down) {
    const auto known = [this](std::uint8_t vk) {
        return qtKeyOf(vk) && korvanta::isShiftKeyChoice(vk) && (!typesOnLayout_ || typesOnLayout_(vk));
    };
    if (!known(up) || !known(down) || up == down) return;
    if (commandWithShortcut(*qtKeyOf(up)) || commandWithShortcut(*qtKeyOf(down))) return;
    upKey_ = up;
    downKey_ = down;
    Hochschalttaste->setKeySequence(QKeySequence(*qtKeyOf(up)));
    Runterschalttaste->setKeySequence(QKeySequence(*qtKeyOf(down)));
    // Keys other than F4 and F3 are the custom choice: the box says so.
    if (up != korvanta::platform::VK_F4 || down != korvanta::platform::VK_F3) CB_user->setChecked(true);
}
