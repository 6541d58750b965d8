// The window "Lenkrad einrichten" with the main and settings windows and the stored choices,
// built as the application builds them, over virtual time and fake controllers.
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <optional>
#include <utility>

#include "core/LeverLearning.h"
#include "tests/support/FakeLever.h"
#include "tests/support/VirtualTime.h"
#include "tests/support/output/RecordingInput.h"
#include "tests/support/output/ScriptedComm.h"
#include "ui/ErrorBox.h"
#include "ui/PlayerChoices.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "tests/ui/UiRig.h"
#include "ui/WheelWindow.h"

using korvanta::Gear;
using korvanta::GearButtons;
using korvanta::kAxisMax;
using korvanta::kAxisMin;
using korvanta::platform::ControllerChoice;
using korvanta::platform::ControllerInfo;

namespace {

// Controllers that live in the test: their buttons are FakeLevers the test sets. An opened one
// follows its pad as SdlJoystick follows a device: lost when unplugged, opened again (and told)
// at the first read that finds it back.
class FakeControllers final : public korvanta::platform::Controllers {
public:
    struct Pad {
        ControllerInfo info;
        korvanta::test::FakeLever lever;
        bool plugged = true;
    };
    Pad& add(const char* name, const char* guid, int buttons, int axes, const char* serial = "") {
        pads_.push_back(std::make_unique<Pad>());
        pads_.back()->info = {0, name, guid, buttons, axes, serial, {}};
        return *pads_.back();
    }
    // The order the pads are found in turned round, as after a restart in another order.
    void reverse() { std::reverse(pads_.begin(), pads_.end()); }
    std::vector<ControllerInfo> list() override {
        std::vector<ControllerInfo> present;
        for (auto& p : pads_)
            if (p->plugged) {
                present.push_back(p->info);
                present.back().index = static_cast<int>(present.size()) - 1;
            }
        return present;
    }
    std::unique_ptr<korvanta::Controller> open(const ControllerChoice& choice) override {
        auto handle = std::make_unique<Handle>(*this, &choice);
        return handle->attached() ? std::move(handle) : nullptr;
    }
    std::unique_ptr<korvanta::Controller> openFirst() override {
        auto handle = std::make_unique<Handle>(*this, nullptr);
        return handle->attached() ? std::move(handle) : nullptr;
    }
    std::unique_ptr<korvanta::Controller> follow(const ControllerChoice* choice) override {
        return std::make_unique<Handle>(*this, choice);
    }

private:
    class Handle final : public korvanta::Controller {
    public:
        Handle(FakeControllers& all, const ControllerChoice* choice) : all_(all) {
            if (choice) want_ = *choice;
            look(false);
        }
        // A read never opens or closes: an unplugged pad reads as nothing held.
        bool Button(int n) override { return pad_ && pad_->plugged && n <= pad_->info.buttons && pad_->lever.Button(n); }
        int buttonCount() const override { return pad_ ? pad_->info.buttons : 0; }
        std::optional<int> Axis(int n) override {
            if (!pad_ || !pad_->plugged || n > pad_->info.axes) return std::nullopt;
            return pad_->lever.Axis(n);
        }
        bool attached() override {
            if (pad_ && !pad_->plugged) {
                pad_ = nullptr;
                change_ = false;
            }
            if (!pad_) look(true);
            return pad_ != nullptr;
        }
        std::optional<bool> followConnection() override {
            attached();
            return std::exchange(change_, std::nullopt);
        }

    private:
        void look(bool tell) {
            const auto present = all_.list();
            const int i = want_ ? korvanta::platform::findController(present, *want_) : present.empty() ? -1 : 0;
            if (i < 0) return;
            pad_ = &all_.padOf(present[static_cast<std::size_t>(i)]);
            if (!want_) want_ = korvanta::platform::choiceOf(pad_->info);
            if (tell) change_ = true;
        }
        FakeControllers& all_;
        std::optional<ControllerChoice> want_;
        Pad* pad_ = nullptr;
        std::optional<bool> change_;
    };
    Pad& padOf(const ControllerInfo& info) {
        for (auto& p : pads_)
            if (p->plugged && p->info.guid == info.guid && p->info.serial == info.serial) return *p;
        throw std::logic_error("no such pad");
    }
    std::vector<std::unique_ptr<Pad>> pads_;
};

constexpr const char* kWheelGuid = "03000000341200000100000000000000";
constexpr const char* kShifterGuid = "03000000341200000200000000000000";

// The shifter's buttons as a player's add-on has them: gears 1 … 6 on 3 … 8, R on 20.
const GearButtons kShifterButtons{{3, 4, 5, 6, 7, 8, 20}};

// One run of the application: the store, the three windows and the player's choices.
struct Run {
    korvanta::ui::ChoiceStore store;
    korvanta::ui::PlayerChoices choices;
    korvanta::test::UiRig rig;
    korvanta::test::VirtualTime& time = rig.time;
    korvanta::test::RecordingInput& input = rig.input;
    korvanta::test::ScriptedComm& comm = rig.comm;
    std::unique_ptr<korvanta::Engine>& engine = rig.engine;
    std::unique_ptr<TForm1>& form1 = rig.form1;
    TForm2* form2 = rig.form2;
    WheelWindow* form3 = nullptr;

    Run(FakeControllers& controllers, const QString& file)
        : store(file), choices(store, controllers),
          rig({.device = [this](korvanta::test::FakeLever&) { return choices.openAtStart(); }}) {
        form3 = new WheelWindow(controllers, time, form1.get());
        form1->setWheelWindow(form3);
        choices.attach(*form1, *form2, *form3);
    }
    const korvanta::GearState& state() const { return form1->engine().state(); }
    // Scan-code-only presses of the default key methods: one per shift.
    int presses(unsigned scan) const {
        int n = 0;
        for (const auto& c : input.calls())
            n += c.op == korvanta::test::InputOp::keybd_event && c.vk == 0 && c.scan == scan &&
                 !(c.flags & korvanta::platform::KEYEVENTF_KEYUP);
        return n;
    }
    void poll() { time.advance(10); }
};

// Puts a pad's lever into the gear that `button` stands for; 0 is neutral.
void put(FakeControllers::Pad& pad, int button) {
    pad.lever.held.reset();
    if (button) pad.lever.press(button);
}

QByteArray contents(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class WheelWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<FakeControllers> controllers;
    FakeControllers::Pad* wheel = nullptr;
    FakeControllers::Pad* shifter = nullptr;
    std::unique_ptr<Run> run;

    QString file() const { return dir->filePath(QStringLiteral("Korvanta.conf")); }
    void start() {
        run = std::make_unique<Run>(*controllers, file());
        run->form1->show();
    }
    void restart() {
        run.reset();
        start();
    }
    WheelWindow& window() { return *run->form3; }
    void openWindow() {
        run->form1->LenkradEinrichten->trigger();
        QVERIFY(window().isVisible());
    }
    // Learns the shifter's lever through the window: R, then 1 … 6, through neutral each time.
    void learnShifter() {
        openWindow();
        window().Controllerliste->setCurrentRow(2);
        QTest::mouseClick(window().But_Anlernen, Qt::LeftButton);
        QCOMPARE(window().Anleitung->text(), QStringLiteral("Hebel in Neutral, dann in R legen."));
        for (int b : {20, 3, 4, 5, 6, 7, 8}) {
            put(*shifter, 0);
            run->poll();
            put(*shifter, b);
            run->poll();
        }
        put(*shifter, 0);
        QCOMPARE(window().Anleitung->text(), QStringLiteral("Schalthebel gelernt und übernommen."));
    }

private slots:
    void init() {
        QApplication::setApplicationDisplayName(korvanta::ui::kApplicationTitle);
        dir = std::make_unique<QTemporaryDir>();
        controllers = std::make_unique<FakeControllers>();
        wheel = &controllers->add("Testlenkrad", kWheelGuid, 16, 3);
        shifter = &controllers->add("Testschalthebel", kShifterGuid, 24, 0);
        start();
    }
    void cleanup() {
        run.reset();
        controllers.reset();
        dir.reset();
    }

    // "Kupplung" with pedals that are a controller of their own: learned in the window, a move
    // without the pedal sends nothing and shows "Kupplung!", the pedal then sends the shift; kept
    // over a restart. "Gänge im Auto" 5: the lever's 6 stays 5.
    void clutchOnSeparatePedalsAndTheCarsGears() {
        FakeControllers::Pad& pedals = controllers->add("Testpedale", "03000000341200000300000000000000", 0, 3);
        pedals.lever.axes = {kAxisMin, kAxisMin, kAxisMin};  // throttle, brake, clutch: all up
        wheel->lever.axes = {0, kAxisMax, kAxisMax};         // steering; the wheel's pedals up high
        openWindow();
        QVERIFY(!window().CB_Kupplung->isChecked());
        QCOMPARE(window().SE_Gaenge->value(), 6);
        QTest::mouseClick(window().CB_Kupplung, Qt::LeftButton);  // no pedal yet
        QVERIFY(!window().CB_Kupplung->isChecked());
        QCOMPARE(window().Meldung->text(), QStringLiteral("Bitte zuerst das Kupplungspedal anlernen."));

        QTest::mouseClick(window().But_Pedal, Qt::LeftButton);
        QCOMPARE(window().But_Pedal->text(), QStringLiteral("Abbrechen"));
        wheel->lever.axes[0] = 9000;  // steering a little is not the pedal
        run->time.advance(200);
        QCOMPARE(window().But_Pedal->text(), QStringLiteral("Abbrechen"));
        pedals.lever.axes[2] = 10000;
        run->time.advance(40);
        QCOMPARE(window().But_Pedal->text(), QStringLiteral("Pedal anlernen"));
        QCOMPARE(window().Pedal->text(), QStringLiteral("Pedal: Achse 3 von „Testpedale“, gedrückt ab 50 %."));
        QTest::mouseClick(window().CB_Kupplung, Qt::LeftButton);
        QVERIFY(window().CB_Kupplung->isChecked());
        QVERIFY(contents(file()).contains("on=true"));

        int grinds = 0;
        const auto drive = [&] {
            grinds = 0;
            run->form1->setGrind([&grinds] { ++grinds; });
            pedals.lever.axes[2] = kAxisMax;  // pressed
            put(*wheel, 9);
            run->poll();
            QCOMPARE(run->state().akt_Gang, std::string("1"));
            const int before = run->presses(korvanta::platform::DIK_F4);
            pedals.lever.axes[2] = kAxisMin;  // up
            put(*wheel, 10);
            for (int i = 0; i < 5; ++i) run->poll();
            QCOMPARE(run->state().akt_Gang, std::string("1"));
            QCOMPARE(run->presses(korvanta::platform::DIK_F4), before);
            QVERIFY(run->form1->Kupplung->isVisible());
            QVERIFY(run->form1->kn_wartet->isVisible());
            QCOMPARE(run->form1->kn_wartet->pos(), run->form1->kn_2->pos());
            QVERIFY(run->form1->kn_1->isVisible());
            QCOMPARE(grinds, 1);  // once per move, not per poll
            pedals.lever.axes[2] = 0;  // half way: pressed at 50 %
            run->poll();
            QCOMPARE(run->state().akt_Gang, std::string("2"));
            QCOMPARE(run->presses(korvanta::platform::DIK_F4), before + 1);
            QVERIFY(!run->form1->Kupplung->isVisible());
            QVERIFY(!run->form1->kn_wartet->isVisible());
        };
        drive();
        restart();
        drive();
        // The pedals unplugged: they hold nothing back; plugged back in, the clutch holds again.
        pedals.plugged = false;
        put(*wheel, 11);
        run->poll();
        QCOMPARE(run->state().akt_Gang, std::string("3"));
        pedals.plugged = true;
        pedals.lever.axes[2] = kAxisMin;
        put(*wheel, 12);
        for (int i = 0; i < 3; ++i) run->poll();
        QCOMPARE(run->state().akt_Gang, std::string("3"));
        QVERIFY(run->form1->Kupplung->isVisible());
        pedals.lever.axes[2] = kAxisMax;
        run->poll();
        QCOMPARE(run->state().akt_Gang, std::string("4"));

        // Gänge im Auto: 5.
        openWindow();
        QVERIFY(window().CB_Kupplung->isChecked());
        window().CB_Kupplung->click();  // off again
        for (int b : {12, 13, 14}) {
            put(*wheel, b);
            run->poll();
        }
        QCOMPARE(run->state().akt_Gang, std::string("6"));
        const int ups = run->presses(korvanta::platform::DIK_F4), downs = run->presses(korvanta::platform::DIK_F3);
        // Set to 5 with the lever in 6: the window shows 5 and the game, in 5 already, gets no key.
        window().SE_Gaenge->setValue(5);
        QVERIFY(contents(file()).contains("car=5"));
        run->poll();
        QCOMPARE(run->state().akt_Gang, std::string("5"));
        QVERIFY(run->form1->Autogaenge->isVisible());  // the lever's 6 is the car's 5, and the window says so
        QCOMPARE(run->form1->Autogaenge->text(), QStringLiteral("Auto: 5 Gänge"));
        for (int b : {13, 14, 13, 14}) {  // 5 → 6 → 5 → 6: nothing
            put(*wheel, b);
            run->poll();
            QCOMPARE(run->state().akt_Gang, std::string("5"));
            QCOMPARE(run->form1->Autogaenge->isVisible(), b == 14);
        }
        QCOMPARE(run->presses(korvanta::platform::DIK_F4), ups);
        QCOMPARE(run->presses(korvanta::platform::DIK_F3), downs);
        put(*wheel, 12);  // 4: one down shift
        run->poll();
        QCOMPARE(run->presses(korvanta::platform::DIK_F3), downs + 1);
        QVERIFY(!run->form1->Autogaenge->isVisible());
        restart();
        QCOMPARE(run->engine->carGears().top(), 5);
        QVERIFY(!run->engine->clutchOn());
    }

    void menuAndList() {
        QStringList programm;
        for (QAction* a : run->form1->Programm->actions()) programm << (a->isSeparator() ? "-" : a->text());
        QCOMPARE(programm, QStringList({"Funktionstest", "Gang abgleichen", "-", "Einstellungen", "Lenkrad einrichten", "Beenden"}));
        openWindow();
        QCOMPARE(window().windowTitle(), QStringLiteral("Lenkrad einrichten"));
        QStringList rows;
        for (int i = 0; i < window().Controllerliste->count(); ++i) rows << window().Controllerliste->item(i)->text();
        QCOMPARE(rows, QStringList({"Erster Controller (Standard)", "Testlenkrad – 16 Tasten, 3 Achsen",
                                    "Testschalthebel – 24 Tasten, 0 Achsen"}));
        QCOMPARE(window().Controllerliste->currentRow(), 0);
        QCOMPARE(window().Belegung->text(), QStringLiteral("R: 15   1: 9   2: 10   3: 11   4: 12   5: 13   6: 14  (Standard)"));
        QVERIFY(!window().CB_Uebersprungen->isChecked());
        QVERIFY(!QFile::exists(file()));  // the defaults are not written
    }

    // The separate shifter: learned, used at once, remembered, used after a restart.
    void separateShifterLearnedRememberedUsedAfterRestart() {
        put(*wheel, 11);  // the wheel's own buttons, gear 3 by default
        run->poll();
        QCOMPARE(run->state().akt_Gang, std::string("3"));
        QVERIFY(run->form1->Connected->isVisible());
        learnShifter();
        QCOMPARE(window().Belegung->text(), QStringLiteral("R: 20   1: 3   2: 4   3: 5   4: 6   5: 7   6: 8"));
        // "Lenkrad verbunden!" now follows the shifter: not seen yet.
        QVERIFY(!run->form1->Connected->isVisible());
        QVERIFY(run->form1->notConnected2->isVisible());
        run->poll();
        QCOMPARE(run->state().akt_Gang, std::string("3"));  // the wheel's button 11 no longer counts
        put(*shifter, 6);
        run->poll();
        QCOMPARE(run->state().akt_Gang, std::string("4"));
        QVERIFY(run->form1->Connected->isVisible());
        QCOMPARE(run->presses(korvanta::platform::DIK_F4), 1);  // N → 3 was a jump; 3 → 4 up

        QVERIFY(contents(file()).contains("3,4,5,6,7,8,20"));
        restart();
        QCOMPARE(run->choices.notice(), QString());
        put(*shifter, 20);
        run->poll();
        QCOMPARE(run->state().akt_Gang, std::string("R"));
        put(*shifter, 0);
        put(*wheel, 9);
        run->poll();
        QCOMPARE(run->state().akt_Gang, std::string("R"));
        openWindow();
        QCOMPARE(window().Controllerliste->currentRow(), 2);
        QCOMPARE(window().Belegung->text(), QStringLiteral("R: 20   1: 3   2: 4   3: 5   4: 6   5: 7   6: 8"));
    }

    // Bad input while learning: a button taken twice, an unplug, silence, too few buttons.
    void learningProblemsChangeNothing_data() {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("message");
        QTest::newRow("taken") << "taken" << "Taste 3 ist schon Gang 1. Bitte Gang 2 einlegen.";
        QTest::newRow("unplugged") << "unplugged"
                                   << "Der Controller wurde getrennt: Anlernen abgebrochen, nichts geändert.";
        QTest::newRow("timeout") << "timeout"
                                 << "Keine neue Taste für Gang 2 in 15 s: Anlernen abgebrochen, nichts geändert.";
    }
    void learningProblemsChangeNothing() {
        QFETCH(QString, what);
        QFETCH(QString, message);
        openWindow();
        window().Controllerliste->setCurrentRow(2);
        QTest::mouseClick(window().But_Anlernen, Qt::LeftButton);
        for (int b : {20, 3}) {
            put(*shifter, 0);
            run->poll();
            put(*shifter, b);
            run->poll();
        }
        QCOMPARE(window().Anleitung->text(), QStringLiteral("Hebel in Gang 2 legen."));
        put(*shifter, 0);
        run->poll();
        if (what == "taken") {
            put(*shifter, 3);
            run->poll();
            QCOMPARE(window().Meldung->text(), message);
            QCOMPARE(window().Anleitung->text(), QStringLiteral("Hebel in Gang 2 legen."));  // still asking
            put(*shifter, 0);
            run->poll();
            QTest::mouseClick(window().But_Anlernen, Qt::LeftButton);  // "Abbrechen"
            QCOMPARE(window().Anleitung->text(), QStringLiteral("Abgebrochen; nichts geändert."));
        } else if (what == "unplugged") {
            shifter->plugged = false;
            run->poll();
            QCOMPARE(window().Meldung->text(), message);
        } else {
            run->time.advance(korvanta::LeverLearning::kStepTimeoutMs);
            QCOMPARE(window().Meldung->text(), message);
        }
        QCOMPARE(window().But_Anlernen->text(), QStringLiteral("Anlernen"));
        // Nothing changed: the first controller with 9 … 15, nothing stored.
        QVERIFY(!QFile::exists(file()));
        put(*wheel, 12);
        run->poll();
        QCOMPARE(run->state().akt_Gang, std::string("4"));
    }

    void tooFewButtonsAndAMissingController() {
        auto& six = controllers->add("Sechs Tasten", "03000000341200000300000000000000", 6, 0);
        openWindow();
        window().Controllerliste->setCurrentRow(3);
        QTest::mouseClick(window().But_Anlernen, Qt::LeftButton);
        QCOMPARE(window().Meldung->text(),
                 QStringLiteral("Dieser Controller hat nur 6 Tasten; ein Schalthebel braucht sieben."));
        six.plugged = false;  // pulled out after the list was made
        QTest::mouseClick(window().But_Uebernehmen, Qt::LeftButton);
        QCOMPARE(window().Meldung->text(), QStringLiteral("„Sechs Tasten“ ist nicht mehr angeschlossen; nichts geändert."));
        QVERIFY(!QFile::exists(file()));
    }

    // A stored controller that is not there: no wheel, and the window says so in its status place.
    void missingStoredControllerFallsBackToNoWheel() {
        learnShifter();
        const QByteArray stored = contents(file());
        shifter->plugged = false;
        restart();
        TForm1& w = *run->form1;
        QVERIFY(w.Meldung->isVisible());
        QCOMPARE(w.Meldung->toolTip(), QStringLiteral("Gewähltes Lenkrad fehlt!"));
        QCOMPARE(w.Meldung->pos(), QPoint(8, 340));
        QVERIFY(!w.notConnected2->isVisible());
        QVERIFY(w.notConnected->isVisible());
        QVERIFY(window().Meldung->text().contains(QStringLiteral("„Testschalthebel“ ist nicht angeschlossen")));
        put(*wheel, 11);  // the wheel is not read instead
        run->time.advance(3000);
        QCOMPARE(run->state().akt_Gang, std::string("N"));
        QCOMPARE(contents(file()), stored);
        // The player picks the wheel: the line goes, the choice is stored.
        openWindow();
        QCOMPARE(window().Controllerliste->currentRow(), -1);
        window().Controllerliste->setCurrentRow(1);
        QTest::mouseClick(window().But_Uebernehmen, Qt::LeftButton);
        QVERIFY(!w.Meldung->isVisible());
        QVERIFY(w.notConnected2->isVisible());
        run->poll();
        QCOMPARE(run->state().akt_Gang, std::string("3"));
        QVERIFY(contents(file()).contains(kWheelGuid));
    }

    // A chosen controller missing at start is read as soon as it is plugged in.
    void missingStoredControllerIsReadWhenPluggedIn() {
        learnShifter();
        shifter->plugged = false;
        restart();
        QCOMPARE(run->form1->Meldung->toolTip(), QStringLiteral("Gewähltes Lenkrad fehlt!"));
        run->time.advance(100);
        shifter->plugged = true;
        put(*shifter, 5);  // gear 3
        run->poll();
        QCOMPARE(run->state().akt_Gang, std::string("3"));
        QVERIFY(run->form1->Connected->isVisible());
        QVERIFY(!run->form1->Meldung->isVisible());
    }

    // Unplugged in gear: the red "x" and "Lenkrad nicht verbunden!" at the next read, not
    // "Lenkrad verbunden!" as before; plugged back in, the lever is read again and the label
    // returns with the next gear.
    void unplugIsShownAndTheReturnedControllerIsReadAgain() {
        put(*wheel, 11);
        run->poll();
        TForm1& w = *run->form1;
        QVERIFY(w.Connected->isVisible());
        wheel->plugged = false;
        run->poll();
        QVERIFY(!w.Connected->isVisible());
        QVERIFY(w.notConnected->isVisible());
        QVERIFY(w.notConnected2->isVisible());
        run->time.advance(2020);
        QCOMPARE(run->state().akt_Gang, std::string("N"));  // neutral registered, as before
        QVERIFY(w.notConnected2->isVisible());
        wheel->plugged = true;
        put(*wheel, 9);
        run->poll();
        QCOMPARE(run->state().akt_Gang, std::string("1"));
        QVERIFY(w.Connected->isVisible());
        QVERIFY(!w.notConnected->isVisible());
        QCOMPARE(run->presses(korvanta::platform::DIK_F4), 1);  // N → 1
    }

    // The learned shifter comes back with fewer buttons (R was 20, now it has 16): the line says
    // which is missing, no key is sent or held; with all its buttons back the line goes.
    void aControllerBackWithFewerButtons() {
        learnShifter();
        put(*shifter, 0);
        run->time.advance(2100);
        const auto calls = run->input.calls().size();
        shifter->plugged = false;
        run->poll();
        shifter->info.buttons = 16;
        shifter->plugged = true;
        put(*shifter, 20);
        run->time.advance(3000);
        TForm1& w = *run->form1;
        QVERIFY(w.Meldung->isVisible());
        QCOMPARE(w.Meldung->toolTip(), QStringLiteral("Lenkrad ohne Taste 20!"));
        QCOMPARE(run->input.calls().size(), calls);  // silent: nothing sent, nothing held
        shifter->plugged = false;
        run->poll();
        shifter->info.buttons = 24;
        shifter->plugged = true;
        run->poll();
        QCOMPARE(run->state().akt_Gang, std::string("R"));
        QVERIFY(!w.Meldung->isVisible());
    }

    // "Übernehmen" on the controller in use keeps its learned lever also when it is listed at
    // another place than when it was learned (the wheel before it is unplugged).
    void applyKeepsTheLearnedLeverWhenTheListMoved() {
        learnShifter();
        wheel->plugged = false;
        restart();
        QCOMPARE(run->choices.notice(), QString());
        openWindow();
        QCOMPARE(window().Controllerliste->currentRow(), 1);  // the shifter, now listed first
        QTest::mouseClick(window().But_Uebernehmen, Qt::LeftButton);
        QCOMPARE(window().Belegung->text(), QStringLiteral("R: 20   1: 3   2: 4   3: 5   4: 6   5: 7   6: 8"));
        QVERIFY(contents(file()).contains("3,4,5,6,7,8,20"));
        QVERIFY(contents(file()).contains("index=0"));
        put(*shifter, 20);
        run->poll();
        QCOMPARE(run->state().akt_Gang, std::string("R"));
    }

    // Two shifters of one model told apart by serial: the learned one keeps the lever after a
    // restart that finds them in the other order; a stored serial that no device has is the
    // missing-controller line, and the other device of that model is not read instead.
    void identicalShiftersKeepTheirRoles() {
        run.reset();
        controllers = std::make_unique<FakeControllers>();
        auto& first = controllers->add("Hebel", kShifterGuid, 24, 0, "SN-A");
        auto& second = controllers->add("Hebel", kShifterGuid, 24, 0, "SN-B");
        wheel = &first;
        shifter = &second;
        start();
        openWindow();
        window().Controllerliste->setCurrentRow(2);
        QTest::mouseClick(window().But_Anlernen, Qt::LeftButton);
        for (int b : {20, 3, 4, 5, 6, 7, 8}) {
            put(second, 0);
            run->poll();
            put(second, b);
            run->poll();
        }
        put(second, 0);
        QCOMPARE(window().Anleitung->text(), QStringLiteral("Schalthebel gelernt und übernommen."));
        QVERIFY(contents(file()).contains("serial=SN-B"));
        controllers->reverse();  // SN-B is found first now, at the index SN-A had
        restart();
        put(first, 20);
        run->poll();
        QCOMPARE(run->state().akt_Gang, std::string("N"));  // SN-A's R means nothing
        put(first, 0);
        put(second, 20);
        run->poll();
        QCOMPARE(run->state().akt_Gang, std::string("R"));
        openWindow();
        QCOMPARE(window().Controllerliste->currentRow(), 1);

        second.plugged = false;  // a file naming a serial no device has: missing, not the twin
        restart();
        QCOMPARE(run->form1->Meldung->toolTip(), QStringLiteral("Gewähltes Lenkrad fehlt!"));
        put(first, 20);
        run->time.advance(100);
        QCOMPARE(run->state().akt_Gang, std::string("N"));
    }

    // Learned buttons the opened controller does not have: refused at start with the line, the
    // defaults apply, the file stays.
    void learnedButtonsAboveTheCountAreRefused() {
        run.reset();
        {
            QFile f(file());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray("[General]\nformat=1\n[controller]\nguid=") + kWheelGuid +
                    "\nname=Testlenkrad\nindex=0\n[lever]\nbuttons=\"3,4,5,6,7,8,20\"\n");
        }
        const QByteArray stored = contents(file());
        start();
        QCOMPARE(run->form1->Meldung->toolTip(), QStringLiteral("Gelernte Tasten fehlen!"));
        QVERIFY(window().Meldung->text().contains(QStringLiteral("hat nur 16 Tasten")));
        QVERIFY(window().Meldung->text().contains(QStringLiteral("Taste 20")));
        put(*wheel, 10);  // defaults: game controller 1, buttons 9 … 15
        run->poll();
        QCOMPARE(run->state().akt_Gang, std::string("2"));
        QCOMPARE(contents(file()), stored);
    }

    // Two buttons down in one poll while learning: named, and the same gear is asked again.
    void twoButtonsAtOnceWhileLearning() {
        openWindow();
        window().Controllerliste->setCurrentRow(2);
        QTest::mouseClick(window().But_Anlernen, Qt::LeftButton);
        shifter->lever.press(20);
        shifter->lever.press(3);
        run->poll();
        QCOMPARE(window().Meldung->text(),
                 QStringLiteral("Tasten 3 und 20 kamen zugleich. Bitte den Hebel in Neutral und noch einmal in R legen."));
        QCOMPARE(window().Anleitung->text(), QStringLiteral("Hebel in Neutral, dann in R legen."));
        put(*shifter, 0);
        run->poll();
        put(*shifter, 20);
        run->poll();
        QCOMPARE(window().Anleitung->text(), QStringLiteral("Hebel in Gang 1 legen."));
    }

    void unusableStoreFileKeepsTheDefaultsUntilAChange() {
        run.reset();
        const QByteArray junk = "[General]\nformat=7\n";
        {
            QFile f(file());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(junk);
        }
        start();
        TForm1& w = *run->form1;
        QVERIFY(w.Meldung->isVisible());
        QCOMPARE(w.Meldung->toolTip(), QStringLiteral("Gespeicherte Wahl zu neu!"));
        QVERIFY(window().Meldung->text().contains(QStringLiteral("neueren Korvanta-Version")));
        put(*wheel, 10);  // defaults: the first controller, buttons 9 … 15
        run->poll();
        QCOMPARE(run->state().akt_Gang, std::string("2"));
        QVERIFY(w.Connected->isVisible());
        QCOMPARE(contents(file()), junk);
        openWindow();
        QTest::mouseClick(window().CB_Uebersprungen, Qt::LeftButton);
        QVERIFY(run->form1->engine().skippedGears());
        QCOMPARE(run->choices.notice(), QString());
        QVERIFY(window().Meldung->text().isEmpty());
        restart();
        QVERIFY(run->form1->engine().skippedGears());
        QVERIFY(window().CB_Uebersprungen->isChecked());
    }

    // Skipped gears through the window: 5 → 3 and 1 → R send two shifts each, a pause apart.
    void skippedGearsSendEveryStep() {
        openWindow();
        QTest::mouseClick(window().CB_Uebersprungen, Qt::LeftButton);
        const auto downs = [&] { return run->presses(korvanta::platform::DIK_F3); };
        for (int b : {13, 11}) {  // 5, then 3
            put(*wheel, b);
            run->poll();
        }
        QCOMPARE(downs(), 1);
        run->time.advance(korvanta::kSkippedGearPauseMs + 10);
        QCOMPARE(downs(), 2);
        put(*wheel, 9);  // 3 → 1
        run->time.advance(500);
        QCOMPARE(downs(), 4);
        put(*wheel, 15);  // 1 → R
        run->time.advance(500);
        QCOMPARE(downs(), 6);
        QCOMPARE(run->presses(korvanta::platform::DIK_F4), 0);
        // Unticked: a jump sends nothing again, as by default.
        QTest::mouseClick(window().CB_Uebersprungen, Qt::LeftButton);
        put(*wheel, 10);
        run->time.advance(500);
        QCOMPARE(run->presses(korvanta::platform::DIK_F4), 0);
        QVERIFY(contents(file()).contains("skipped=false"));
    }

    // Stored keys the settings window refuses (A and Y are the step commands): F4 and F3 stay,
    // the line says so, the file stays as it is.
    void refusedStoredKeysLeaveF4AndF3() {
        run.reset();
        const QByteArray stored = "[General]\nformat=1\n[keys]\nup=65\ndown=89\n";
        {
            QFile f(file());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(stored);
        }
        start();
        QCOMPARE(run->form2->UpKey(), std::uint8_t{0x73});
        QCOMPARE(run->form2->DownKey(), std::uint8_t{0x72});
        QVERIFY(run->form1->Meldung->isVisible());
        QCOMPARE(run->form1->Meldung->toolTip(), QStringLiteral("Gespeicherte Wahl ungültig!"));
        QCOMPARE(contents(file()), stored);
    }

    // The shift keys chosen in the settings window are kept, and "Benutzerdefiniert" is ticked
    // at the next start while they apply; unticking it returns to F4 and F3 for good. The
    // methods are not kept.
    void shiftKeysAreRememberedAndTheCustomTickShowsThem() {
        run->form2->setShiftKeys(0x74, 0x71);  // F5, F2
        emit run->form2->shiftKeysChanged();
        QVERIFY(contents(file()).contains("up=116"));
        restart();
        QCOMPARE(run->form2->UpKey(), std::uint8_t{0x74});
        QCOMPARE(run->form2->DownKey(), std::uint8_t{0x71});
        QVERIFY(run->form2->CB_user->isChecked());
        QVERIFY(run->form2->DirectXInput() && run->form2->PostKeyEx32() && run->form2->Keybd() &&
                run->form2->PostMessage() && !run->form2->Arduino());
        QVERIFY(run->form2->CB_dinput->isEnabled());  // unlocked by the tick, still ticked

        run->form2->Show();
        QTest::mouseClick(run->form2->CB_user, Qt::LeftButton, {}, QPoint(8, 8));
        QVERIFY(!run->form2->CB_user->isChecked());
        QVERIFY(!contents(file()).contains("up="));
        restart();
        QVERIFY(!run->form2->CB_user->isChecked());
        QCOMPARE(run->form2->UpKey(), std::uint8_t{0x73});
        QCOMPARE(run->form2->DownKey(), std::uint8_t{0x72});
        // The next shift goes out as F4.
        run->form1->Gang_1->trigger();
        QCOMPARE(run->presses(korvanta::platform::DIK_F4), 1);
    }
};

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    WheelWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "WheelWindowTest.moc"
