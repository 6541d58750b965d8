#include "ui/CheckWindow.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <optional>

#include "ui/NotificationArea.h"

namespace korvanta::ui {

namespace {

constexpr int kKeysShown = 12;

QString gearText(std::optional<korvanta::Gear> gear) {
    if (!gear) return QStringLiteral("Gang: N (keine Gangtaste gedrückt)");
    return QStringLiteral("Gang: %1").arg(QString::fromStdString(korvanta::textOf(*gear)));
}

}  // namespace

KeyArrivalField::KeyArrivalField(QWidget* parent) : QLineEdit(parent) {
    setReadOnly(true);
    setPlaceholderText(QStringLiteral("Funktionstest starten, dann hier klicken"));
}

bool KeyArrivalField::event(QEvent* event) {
    // A key that is also a shortcut (R, N, 1 … 6, A, Y) arrives here instead of shifting.
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    return QLineEdit::event(event);
}

void KeyArrivalField::keyPressEvent(QKeyEvent* event) {
    if (event->isAutoRepeat()) return;
    const int key = event->key();
    if (key == Qt::Key_unknown || key == 0) return;
    QStringList keys = text().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    keys.append(QKeySequence(key).toString(QKeySequence::NativeText));
    while (keys.size() > kKeysShown) keys.removeFirst();
    setText(keys.join(QLatin1Char(' ')));
}

CheckWindow::CheckWindow(korvanta::Engine& engine, QWidget* parent)
    : QWidget(parent, Qt::Window), engine_(engine), timer_(new QTimer(this)) {
    setObjectName(QStringLiteral("CheckWindow"));
    setWindowTitle(QStringLiteral("Prüfen"));
    auto* layout = new QVBoxLayout(this);
    auto* leverTitle = new QLabel(QStringLiteral("<b>Schalthebel</b>"));
    Tasten = new QLabel;
    Tasten->setObjectName(QStringLiteral("Tasten"));
    Tasten->setWordWrap(true);
    Gang = new QLabel;
    Gang->setObjectName(QStringLiteral("Gang"));
    auto* keysTitle = new QLabel(QStringLiteral("<b>Tasten</b>"));
    auto* hint = new QLabel(QStringLiteral(
        "Wählen Sie im Hauptfenster \"Programm\" > \"Funktionstest\" > \"starten\" und klicken "
        "Sie danach in dieses Feld: Alle 2 Sekunden muss hier die Schalttaste ankommen (F4 hoch, F3 "
        "runter, oder Ihre Tasten aus \"Benutzerdefiniert\"). Kommt nichts an, erreicht Korvanta "
        "die Tastatur nicht."));
    hint->setWordWrap(true);
    Tastenfeld = new KeyArrivalField;
    Tastenfeld->setObjectName(QStringLiteral("Tastenfeld"));
    layout->addWidget(leverTitle);
    layout->addWidget(Tasten);
    layout->addWidget(Gang);
    layout->addSpacing(8);
    layout->addWidget(keysTitle);
    layout->addWidget(hint);
    layout->addWidget(Tastenfeld);
    layout->addStretch();
    resize(380, 260);
    timer_->setInterval(kLookMs);
    connect(timer_, &QTimer::timeout, this, [this] { look(); });
    look();
}

void CheckWindow::look() {
    const korvanta::Engine::LeverLook look = engine_.lookAtLever();
    if (!look.connected) {
        Tasten->setText(QStringLiteral("Kein Controller verbunden."));
        Gang->setText(gearText(std::nullopt));
        return;
    }
    QStringList down;
    for (const int n : look.down) down.append(QString::number(n));
    Tasten->setText(down.isEmpty() ? QStringLiteral("Gedrückte Tasten: keine")
                                   : QStringLiteral("Gedrückte Tasten: %1").arg(down.join(QStringLiteral(", "))));
    // The gear as the lever poll reads it: through the learned buttons.
    Gang->setText(gearText(look.gear));
}

void CheckWindow::showEvent(QShowEvent* event) {
    look();
    timer_->start();
    QWidget::showEvent(event);
}

void CheckWindow::hideEvent(QHideEvent* event) {
    timer_->stop();
    QWidget::hideEvent(event);
}

void showCheckWindow(QWidget& owner, korvanta::Engine& engine) {
    auto* window = owner.findChild<CheckWindow*>(QString(), Qt::FindDirectChildrenOnly);
    if (!window) window = new CheckWindow(engine, &owner);
    showInFront(*window);
    window->Tastenfeld->setFocus();
}

}  // namespace korvanta::ui
