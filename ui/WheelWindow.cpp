#include "ui/WheelWindow.h"

#include <QCheckBox>
#include <QFrame>
#include <QHideEvent>
#include <QLabel>
#include <QListWidget>
#include <QPalette>
#include <QPushButton>
#include <QSpinBox>

#include <stdexcept>

#include "core/GearModel.h"
#include "ui/Style.h"
#include "ui/WindowPlacement.h"

using korvanta::Gear;
using korvanta::GearButtons;
using korvanta::LeverLearning;
using korvanta::platform::ControllerChoice;
using korvanta::platform::ControllerInfo;
using korvanta::ui::place;
using korvanta::ui::placeLabel;
using korvanta::ui::whiteBand;

namespace {

QLabel* label(QWidget* parent, const char* name, const QString& text, QRect geometry, bool bold = false,
              bool wrapped = false) {
    auto* l = new QLabel(text, parent);
    if (bold) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    if (wrapped) {
        l->setWordWrap(true);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    placeLabel(l, name, geometry);
    return l;
}

QPushButton* button(QWidget* parent, const char* name, const QString& text, QRect geometry) {
    auto* b = new QPushButton(text, parent);
    place(b, name, geometry);
    return b;
}

// Learning the pedal reads every controller this often, and gives up after this long.
constexpr int kPedalTickMs = 20;
constexpr int kPedalTimeoutMs = 10000;

QString gearName(Gear g) {
    return g == Gear::R ? QStringLiteral("R") : QStringLiteral("Gang ") + QString::fromStdString(korvanta::textOf(g));
}

}  // namespace

WheelWindow::WheelWindow(korvanta::platform::Controllers& controllers, korvanta::TimerFactory& timers, QWidget* parent)
    : QWidget(parent, Qt::Tool),
      controllers_(controllers),
      learning_(timers, [this](const LeverLearning::Report& r) { learned(r); }),
      pedalTimer_(timers.createTimer(kPedalTickMs, false)) {
    pedalTimer_->setOnTimer([this] { pedalTick(); });
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("Lenkrad einrichten"));
    setFont(korvanta::ui::windowFont());
    setFixedSize(350, 543);
    move(0, 0);

    Shape1 = whiteBand(this, "Shape1", {0, 0, 349, 57});
    Label1 = label(this, "Label1", QStringLiteral("Lenkrad einrichten"), {8, 16, 180, 25});
    QFont title = Label1->font();
    title.setPixelSize(21);
    Label1->setFont(title);
    QPalette green = Label1->palette();
    green.setColor(QPalette::WindowText, QColor(0, 128, 0));
    Label1->setPalette(green);
    placeLabel(Label1, "Label1", {8, 16, 180, 25});

    Label2 = label(this, "Label2", QStringLiteral("Controller mit dem Schalthebel:"), {8, 68, 200, 13}, true);
    Controllerliste = new QListWidget(this);
    place(Controllerliste, "Controllerliste", {20, 86, 314, 84});
    But_Aktualisieren = button(this, "But_Aktualisieren", QStringLiteral("Liste aktualisieren"), {20, 176, 120, 25});
    But_Uebernehmen = button(this, "But_Uebernehmen", QStringLiteral("Übernehmen"), {245, 176, 89, 25});

    Label3 = label(this, "Label3", QStringLiteral("Tasten des Schalthebels:"), {8, 212, 200, 13}, true);
    Belegung = label(this, "Belegung", QString(), {20, 230, 314, 13});
    But_Anlernen = button(this, "But_Anlernen", QStringLiteral("Anlernen"), {20, 250, 89, 25});
    Anleitung = label(this, "Anleitung", QString(), {120, 250, 214, 40}, false, true);

    Label4 = label(this, "Label4", QStringLiteral("Gänge überspringen:"), {8, 298, 200, 13}, true);
    CB_Uebersprungen = new QCheckBox(QStringLiteral("Übersprungene Gänge schalten"), this);
    place(CB_Uebersprungen, "CB_Uebersprungen", {20, 316, 250, 17});
    Label5 = label(this, "Label5",
                   QStringLiteral("Ein Sprung über mehrere Gänge (5 → 3, 1 → R) sendet einen Schaltbefehl "
                                  "je Gang, mit %1 ms Pause dazwischen.")
                       .arg(korvanta::kSkippedGearPauseMs),
                   {38, 336, 296, 40}, false, true);

    Label6 = label(this, "Label6", QStringLiteral("Getriebe:"), {8, 384, 200, 13}, true);
    Label7 = label(this, "Label7", QStringLiteral("Gänge im Auto:"), {20, 405, 100, 13});
    SE_Gaenge = new QSpinBox(this);
    SE_Gaenge->setRange(korvanta::kFewestCarGears, korvanta::kLeverForwardGears);
    SE_Gaenge->setValue(gearbox_.carGears);
    SE_Gaenge->setToolTip(QStringLiteral("Der Hebel über dem höchsten Gang des Autos bleibt in dessen höchstem "
                                         "Gang. Meldet das Spiel die Zahl der Gänge, gilt seine."));
    place(SE_Gaenge, "SE_Gaenge", {125, 401, 45, 21});
    CB_Kupplung = new QCheckBox(QStringLiteral("Kupplung"), this);
    place(CB_Kupplung, "CB_Kupplung", {20, 432, 95, 17});
    But_Pedal = button(this, "But_Pedal", QStringLiteral("Pedal anlernen"), {125, 428, 110, 25});
    SE_Schwelle = new QSpinBox(this);
    SE_Schwelle->setRange(5, 95);
    SE_Schwelle->setSuffix(QStringLiteral(" %"));
    SE_Schwelle->setValue(gearbox_.pedal.percent);
    SE_Schwelle->setToolTip(QStringLiteral("So weit getreten gilt das Kupplungspedal als gedrückt."));
    place(SE_Schwelle, "SE_Schwelle", {245, 430, 60, 21});
    Pedal = label(this, "Pedal", QString(), {38, 456, 296, 26}, false, true);

    Shape2 = whiteBand(this, "Shape2", {0, 488, 349, 57});
    Meldung = label(this, "Meldung", QString(), {8, 492, 230, 48}, false, true);
    QPalette red = Meldung->palette();
    red.setColor(QPalette::WindowText, QColor(192, 0, 0));
    Meldung->setPalette(red);
    Button1 = button(this, "Button1", QStringLiteral("&OK"), {245, 503, 89, 25});

    showButtons(appliedButtons_, false);
    showPedal();

    connect(But_Aktualisieren, &QPushButton::clicked, this, [this] { refreshList(); });
    connect(But_Uebernehmen, &QPushButton::clicked, this, [this] { But_UebernehmenClick(); });
    connect(But_Anlernen, &QPushButton::clicked, this, [this] { But_AnlernenClick(); });
    connect(Button1, &QPushButton::clicked, this, [this] { hide(); });
    connect(Controllerliste, &QListWidget::currentRowChanged, this, [this] {
        // Learning belongs to the controller it started on.
        if (learning_.running()) stopLearning();
        showButtons(Controllerliste->currentRow() == appliedRow() ? appliedButtons_ : GearButtons{}, false);
    });
    // clicked, not toggled: only the player's tick is a choice; showApplied sets it quietly.
    connect(CB_Uebersprungen, &QCheckBox::clicked, this, [this](bool on) { emit skippedGearsChosen(on); });
    // The player's changes only: showGearbox sets the controls with their signals blocked.
    connect(SE_Gaenge, &QSpinBox::valueChanged, this, [this] { chooseGearbox(); });
    connect(SE_Schwelle, &QSpinBox::valueChanged, this, [this] { chooseGearbox(); });
    connect(CB_Kupplung, &QCheckBox::clicked, this, [this] { chooseGearbox(); });
    connect(But_Pedal, &QPushButton::clicked, this, [this] { But_PedalClick(); });
}

WheelWindow::~WheelWindow() {
    stopLearning();
    stopPedalLearning();
}

void WheelWindow::showGearbox(const korvanta::ui::GearboxChoices& gearbox) {
    gearbox_ = gearbox;
    const QSignalBlocker a(SE_Gaenge), b(SE_Schwelle), c(CB_Kupplung);
    SE_Gaenge->setValue(gearbox.carGears);
    SE_Schwelle->setValue(gearbox.pedal.percent);
    CB_Kupplung->setChecked(gearbox.clutch);
    showPedal();
}

void WheelWindow::chooseGearbox() {
    gearbox_.carGears = SE_Gaenge->value();
    gearbox_.pedal.percent = SE_Schwelle->value();
    gearbox_.clutch = CB_Kupplung->isChecked();
    if (gearbox_.clutch && !gearbox_.pedal.learned()) {  // nothing changes
        gearbox_.clutch = false;
        const QSignalBlocker quiet(CB_Kupplung);
        CB_Kupplung->setChecked(false);
        Meldung->setText(QStringLiteral("Bitte zuerst das Kupplungspedal anlernen."));
        return;
    }
    showPedal();
    emit gearboxChosen(gearbox_);
}

void WheelWindow::showPedal() {
    if (pedalTimer_ && pedalTimer_->enabled()) return;  // the instruction stands while learning
    if (!gearbox_.pedal.learned()) {
        Pedal->setText(QStringLiteral("Noch kein Kupplungspedal angelernt."));
        return;
    }
    const QString where = gearbox_.pedalController
                              ? QStringLiteral("„%1“").arg(QString::fromStdString(gearbox_.pedalController->name))
                              : QStringLiteral("dem Controller des Schalthebels");
    Pedal->setText(QStringLiteral("Pedal: Achse %1 von %2, gedrückt ab %3 %.")
                       .arg(gearbox_.pedal.axis)
                       .arg(where)
                       .arg(gearbox_.pedal.percent));
}

void WheelWindow::But_PedalClick() {
    if (pedalTimer_->enabled()) {
        stopPedalLearning();
        showPedal();
        return;
    }
    present_ = controllers_.list();
    const int leverAt = applied_ ? korvanta::platform::findController(present_, *applied_) : 0;
    for (std::size_t i = 0; i < present_.size(); ++i) {
        const ControllerChoice choice = korvanta::platform::choiceOf(present_[i]);
        std::unique_ptr<korvanta::Controller> device;
        try {
            device = controllers_.open(choice);
        } catch (const std::exception&) {
            continue;  // one that cannot be opened is not the pedal the player presses
        }
        if (!device) continue;
        device->update();
        korvanta::Controller* d = device.get();
        korvanta::ClutchLearning learning([d](int axis) { return d->Axis(axis); });
        pedalCandidates_.push_back({std::move(device), choice, static_cast<int>(i) == leverAt, learning});
    }
    if (pedalCandidates_.empty()) {
        Meldung->setText(QStringLiteral("Kein Controller angeschlossen."));
        return;
    }
    pedalTicks_ = 0;
    pedalTimer_->setEnabled(true);
    But_Pedal->setText(QStringLiteral("Abbrechen"));
    Pedal->setText(QStringLiteral("Kupplungspedal ganz durchtreten …"));
}

void WheelWindow::pedalTick() {
    for (PedalCandidate& c : pedalCandidates_) {
        c.device->update();
        korvanta::Controller* d = c.device.get();
        const auto pedal = c.learning.next([d](int axis) { return d->Axis(axis); });
        if (!pedal) continue;
        gearbox_.pedal.axis = pedal->axis;
        gearbox_.pedal.rest = pedal->rest;
        gearbox_.pedal.full = pedal->full;
        gearbox_.pedalController = c.lever ? std::nullopt : std::optional<ControllerChoice>(c.choice);
        stopPedalLearning();
        chooseGearbox();
        return;
    }
    if (++pedalTicks_ * kPedalTickMs < kPedalTimeoutMs) return;
    stopPedalLearning();
    showPedal();
    Meldung->setText(QStringLiteral("Kein Pedal bewegt in %1 s: Anlernen abgebrochen, nichts geändert.")
                         .arg(kPedalTimeoutMs / 1000));
}

void WheelWindow::stopPedalLearning() {
    if (pedalTimer_) pedalTimer_->setEnabled(false);
    pedalCandidates_.clear();
    if (But_Pedal) But_Pedal->setText(QStringLiteral("Pedal anlernen"));
}

void WheelWindow::Show() {
    refreshList();
    korvanta::ui::placeOnScreen(*this);
    show();
}

QString WheelWindow::entryText(const ControllerInfo& info) {
    return QStringLiteral("%1 – %2 Tasten, %3 Achsen")
        .arg(QString::fromStdString(info.name).trimmed().isEmpty() ? QStringLiteral("(ohne Namen)")
                                                                     : QString::fromStdString(info.name))
        .arg(info.buttons)
        .arg(info.axes);
}

void WheelWindow::refreshList() {
    present_ = controllers_.list();
    const QSignalBlocker quiet(Controllerliste);
    Controllerliste->clear();
    Controllerliste->addItem(QStringLiteral("Erster Controller (Standard)"));
    for (const ControllerInfo& info : present_) Controllerliste->addItem(entryText(info));
    Controllerliste->setCurrentRow(appliedRow());
    showButtons(appliedButtons_, false);
}

std::optional<ControllerChoice> WheelWindow::candidate() const {
    const int row = Controllerliste->currentRow();
    if (row <= 0 || row > static_cast<int>(present_.size())) return std::nullopt;
    return korvanta::platform::choiceOf(present_[static_cast<std::size_t>(row - 1)]);
}

int WheelWindow::appliedRow() const {
    if (!applied_) return 0;
    const int found = korvanta::platform::findController(present_, *applied_);
    return found < 0 ? -1 : found + 1;  // a chosen controller that is missing: no row
}

void WheelWindow::showApplied(const std::optional<ControllerChoice>& controller, const GearButtons& buttons,
                         bool skippedGears) {
    applied_ = controller;
    appliedButtons_ = buttons;
    CB_Uebersprungen->setChecked(skippedGears);
    if (isVisible() && !learning_.running()) refreshList();
    else showButtons(buttons, false);
}

void WheelWindow::setNotice(const QString& text) {
    notice_ = text;
    Meldung->setText(text);
}

void WheelWindow::setMessage(const QString& text) { Meldung->setText(text); }

void WheelWindow::showButtons(const GearButtons& b, bool learned) {
    QString text;
    for (Gear g : LeverLearning::kOrder) {
        text += QStringLiteral("%1: %2   ").arg(QString::fromStdString(korvanta::textOf(g))).arg(b.button[GearButtons::slot(g)]);
    }
    Belegung->setText(text.trimmed() + (learned || !(b == GearButtons{}) ? QString() : QStringLiteral("  (Standard)")));
}

void WheelWindow::But_UebernehmenClick() {
    if (Controllerliste->currentRow() < 0) {
        Meldung->setText(QStringLiteral("Bitte zuerst einen Controller auswählen."));
        return;
    }
    // The controller in use, found as at start (serial, path, index), keeps its learned lever
    // wherever it is listed now; it is remembered as it is listed now.
    const bool same = Controllerliste->currentRow() == appliedRow();
    emit controllerChosen(candidate(), same ? appliedButtons_ : GearButtons{});
}

void WheelWindow::But_AnlernenClick() {
    if (learning_.running()) {
        stopLearning();
        Anleitung->setText(QStringLiteral("Abgebrochen; nichts geändert."));
        return;
    }
    const int row = Controllerliste->currentRow();
    if (row < 0 || present_.empty()) {
        Meldung->setText(QStringLiteral("Kein Controller ausgewählt oder angeschlossen."));
        return;
    }
    // Row 0 learns on game controller 1 and keeps it the default.
    const ControllerInfo& info = present_[static_cast<std::size_t>(row == 0 ? 0 : row - 1)];
    const ControllerChoice choice = korvanta::platform::choiceOf(info);
    try {
        learningDevice_ = controllers_.open(choice);
    } catch (const std::exception& e) {
        Meldung->setText(QString::fromUtf8(e.what()));
        return;
    }
    if (!learningDevice_) {
        Meldung->setText(QStringLiteral("Der Controller ist nicht mehr angeschlossen."));
        refreshList();
        return;
    }
    learningChoice_ = row == 0 ? std::nullopt : std::optional<ControllerChoice>(choice);
    Meldung->setText(notice_);
    But_Anlernen->setText(QStringLiteral("Abbrechen"));
    learning_.start(*learningDevice_);
}

void WheelWindow::stopLearning() {
    learning_.cancel();
    learningDevice_.reset();
    if (But_Anlernen) But_Anlernen->setText(QStringLiteral("Anlernen"));
}

void WheelWindow::learned(const LeverLearning::Report& r) {
    using Event = LeverLearning::Event;
    switch (r.event) {
    case Event::ask:
        Anleitung->setText(r.gear == Gear::R
                               ? QStringLiteral("Hebel in Neutral, dann in R legen.")
                               : QStringLiteral("Hebel in %1 legen.").arg(gearName(r.gear)));
        Meldung->setText(notice_);
        return;
    case Event::taken:
        Meldung->setText(QStringLiteral("Taste %1 ist schon %2. Bitte %3 einlegen.")
                             .arg(r.button)
                             .arg(gearName(r.takenBy), gearName(r.gear)));
        return;
    case Event::together:
        Meldung->setText(QStringLiteral("Tasten %1 und %2 kamen zugleich. Bitte den Hebel in Neutral und "
                                        "noch einmal in %3 legen.")
                             .arg(r.button)
                             .arg(r.other)
                             .arg(gearName(r.gear)));
        return;
    case Event::done: {
        const GearButtons buttons = learning_.learned();
        const auto choice = learningChoice_;
        stopLearning();
        showButtons(buttons, true);
        Anleitung->setText(QStringLiteral("Schalthebel gelernt und übernommen."));
        emit controllerChosen(choice, buttons);
        return;
    }
    case Event::timeout:
        stopLearning();
        Anleitung->clear();
        Meldung->setText(QStringLiteral("Keine neue Taste für %1 in %2 s: Anlernen abgebrochen, nichts geändert.")
                             .arg(gearName(r.gear))
                             .arg(LeverLearning::kStepTimeoutMs / 1000));
        return;
    case Event::detached:
        stopLearning();
        Anleitung->clear();
        Meldung->setText(QStringLiteral("Der Controller wurde getrennt: Anlernen abgebrochen, nichts geändert."));
        return;
    case Event::tooFewButtons:
        Meldung->setText(QStringLiteral("Dieser Controller hat nur %1 Tasten; ein Schalthebel braucht sieben.")
                             .arg(learningDevice_ ? learningDevice_->buttonCount() : 0));
        stopLearning();
        return;
    }
}

void WheelWindow::hideEvent(QHideEvent* event) {
    if (pedalTimer_->enabled()) {
        stopPedalLearning();
        showPedal();
    }
    if (learning_.running()) {
        stopLearning();
        Anleitung->clear();
    }
    QWidget::hideEvent(event);
}
