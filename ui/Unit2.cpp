#include "ui/Unit2.h"

#include <QCheckBox>
#include <QFrame>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include "ui/Style.h"

using korvanta::ui::place;
using korvanta::ui::placeLabel;

namespace {

QFrame* whiteBand(QWidget* parent, const char* name, QRect geometry) {
    auto* band = new QFrame(parent);
    band->setAutoFillBackground(true);
    QPalette p = band->palette();
    p.setColor(QPalette::Window, Qt::white);
    band->setPalette(p);
    place(band, name, geometry);
    return band;
}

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

QKeySequenceEdit* hotKey(QWidget* parent, const char* name, Qt::Key key, QRect geometry) {
    // Shows the fixed shift key; nothing enables or reads it.
    auto* edit = new QKeySequenceEdit(QKeySequence(key), parent);
    edit->setEnabled(false);
    place(edit, name, geometry);
    return edit;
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
    CB_Arduino = checkBox(this, "CB_Arduino", QStringLiteral("Arduino micro / Leonardo"), {20, 232, 174, 17}, false, true);
    Label3 = label(this, "Label3", QStringLiteral("Hinweis:"), {200, 96, 40, 13}, italic);
    Label4 = label(this, "Label4",
                   QStringLiteral("Die Emulationsmethode kann geändert werden, wenn das Programm, das Sie "
                                  "steuern möchten auf keine Steuerbefehle reagiert. DirectX Input sollte "
                                  "für Spiele dennoch standardmäßig aktiviert sein."),
                   {200, 115, 142, 102}, wrapped);
    CB_user = checkBox(this, "CB_user", QStringLiteral("Benutzerdefiniert"), {200, 232, 142, 17}, false, true);
    Label5 = label(this, "Label5", QStringLiteral("Tastenbelegung ändern:"), {8, 264, 137, 13}, bold);
    Label6 = label(this, "Label6", QStringLiteral("Hochschalten:"), {20, 283, 68, 13});
    Hochschalttaste = hotKey(this, "Hochschalttaste", Qt::Key_F4, {103, 283, 53, 19});
    Label7 = label(this, "Label7", QStringLiteral("Runterschalten:"), {20, 308, 77, 13});
    Runterschalttaste = hotKey(this, "Runterschalttaste", Qt::Key_F3, {103, 308, 53, 19});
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
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
}

void TForm2::Show() {
    if (!isVisible()) show();
}

void TForm2::CB_userClick() {
    const bool custom = CB_user->isChecked();
    for (QCheckBox* box : {CB_dinput, CB_PostKey, CB_Keybd, CB_PostMessage}) box->setEnabled(custom);
}

void TForm2::CB_ArduinoClick() {
    for (QCheckBox* box : {CB_dinput, CB_PostKey, CB_Keybd, CB_PostMessage}) box->setEnabled(false);
    for (QCheckBox* box : {CB_dinput, CB_PostKey, CB_Keybd, CB_PostMessage}) box->setChecked(false);
    CB_Arduino->setChecked(true);
    CB_Arduino->setText(QStringLiteral("Arduino (zum entfernen neustarten)"));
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

void TForm2::setShiftKeys(std::uint8_t up, std::uint8_t down) {
    upKey_ = up;
    downKey_ = down;
}
