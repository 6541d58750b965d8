// The window "Spiel-Rückmeldung" over the engine and a real UDP listener on 127.0.0.1: choosing
// a format listens and closes the loop, a port already taken is said in German and changes
// nothing else, "Gang abgleichen" from the menu and from a learned wheel button, and every choice
// stored in a real settings file and restored by the next run.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>


#include <memory>

#include "platform/qt/UdpTelemetry.h"
#include "tests/support/FakeLever.h"
#include "tests/support/LoopbackPort.h"
#include "tests/support/VirtualTime.h"
#include "tests/support/telemetry/GamePackets.h"
#include "tests/support/output/RecordingInput.h"
#include "tests/support/output/ScriptedComm.h"
#include "ui/ErrorBox.h"
#include "ui/PlayerChoices.h"
#include "ui/Unit1.h"
#include "tests/ui/UiRig.h"
#include "ui/GameWindow.h"
#include "ui/GameSyncText.h"
#include "tests/support/NoControllers.h"

namespace {

using korvanta::Gear;

// One run of the main window and "Spiel-Rückmeldung" over the store in `file`, with a lever.
struct Run {
    korvanta::test::NoControllers controllers;
    korvanta::ui::ChoiceStore store;
    korvanta::ui::PlayerChoices choices;
    korvanta::test::UiRig rig;
    korvanta::test::VirtualTime& time = rig.time;
    korvanta::test::RecordingInput& input = rig.input;
    korvanta::test::FakeLever* lever = &rig.lever;
    std::unique_ptr<korvanta::Engine>& engine = rig.engine;
    korvanta::platform::UdpTelemetry udp{[this](korvanta::GameGear g) { engine->gameGear(g); },
                                         korvanta::ui::showErrorLater};
    std::unique_ptr<TForm1>& form1 = rig.form1;
    GameWindow* form5 = nullptr;

    explicit Run(const QString& file, korvanta::platform::UdpTelemetry::PortMap automaticPorts = {})
        : store(file), choices(store, controllers) {
        udp.setAutomaticPorts(std::move(automaticPorts));
        udp.setOnCarGears([this](int gears) { engine->setGameCarGears(gears); });
        form5 = new GameWindow(*engine, udp, form1.get());
        form1->setGameWindow(form5);
        choices.attachGame(*form5);
    }
    ~Run() {
        form1.reset();
        udp.stop();
    }
    int shifts() const {
        int n = 0;
        for (const auto& c : input.calls())
            n += c.op == korvanta::test::InputOp::keybd_event && c.vk == 0 && !(c.flags & korvanta::platform::KEYEVENTF_KEYUP);
        return n;
    }
    void chooseRow(QComboBox* box, int row) {
        box->setCurrentIndex(row);
        emit box->activated(row);
    }
};

}  // namespace

class GameWindowTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString file() const { return dir.filePath(QStringLiteral("korvanta.conf")); }
    QString stored() const {
        QFile f(file());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private slots:
    void cleanup() { QFile::remove(file()); }

    // Off by default: nothing listens, nothing shows under the gate; a format chosen listens on its
    // default port, says what to set in the game, and is restored by the next run.
    void choosingAFormatListensAndIsKept() {
        {
            Run run(file());
            QStringList programm;
            for (QAction* a : run.form1->Programm->actions()) programm << (a->isSeparator() ? "-" : a->text());
            QCOMPARE(programm, QStringList({"Funktionstest", "Gang abgleichen", "-", "Einstellungen", "Spiel-Rückmeldung",
                                            "Beenden"}));
            QVERIFY(!run.udp.listening());
            QVERIFY(!run.engine->gameSyncChosen());
            QVERIFY(run.form1->Rueckmeldung->isHidden());
            run.form1->SpielRueckmeldung->trigger();
            QVERIFY(run.form5->isVisible());
            QCOMPARE(run.form5->CB_Format->count(), 2 + korvanta::telemetry::kFormatCount);
            QCOMPARE(run.form5->CB_Format->itemText(1), QStringLiteral("Automatisch (erkennt das Spiel)"));
            for (const auto& f : korvanta::telemetry::formats())
                QVERIFY2(run.form5->CB_Format->findText(QString::fromUtf8(f.name), Qt::MatchStartsWith) >= 2, f.name);

            korvanta::test::LoopbackPort free;  // the default port of F1 may be taken on this machine
            const std::uint16_t port = free.port();
            free.release();
            run.chooseRow(run.form5->CB_Format, 4);  // F1 UDP
            QCOMPARE(run.form5->E_Port->value(), 20777);
            run.form5->E_Port->setValue(port);
            emit run.form5->E_Port->editingFinished();
            QVERIFY2(run.udp.listening(), qPrintable(run.form5->Status->text()));
            QCOMPARE(run.udp.port(), port);
            QVERIFY(run.engine->gameSyncChosen());
            QVERIFY(run.form5->ImSpiel->text().contains(QStringLiteral("UDP Telemetry")));
            QVERIFY(run.form5->Status->text().startsWith(QStringLiteral("Empfängt auf 127.0.0.1:%1").arg(port)));
            QVERIFY(!run.form1->Rueckmeldung->isHidden());
            QVERIFY(run.form1->Rueckmeldung->text().startsWith(QStringLiteral("Keine Daten vom Spiel")));
            QVERIFY2(stored().contains(QStringLiteral("format=f1")), qPrintable(stored()));
            QVERIFY2(stored().contains(QStringLiteral("port=%1").arg(port)), qPrintable(stored()));
        }
        {
            Run again(file());
            QVERIFY(again.udp.listening());
            QVERIFY(again.engine->gameSyncChosen());
            QCOMPARE(again.form5->CB_Format->currentIndex(), 4);
            again.chooseRow(again.form5->CB_Format, 0);  // "Aus"
            QVERIFY(!again.udp.listening());
            QVERIFY(!again.engine->gameSyncChosen());
            QVERIFY(again.form1->Rueckmeldung->isHidden());
            QVERIFY(stored().contains(QStringLiteral("format=off")));
        }
    }

    // "Automatisch" listens on every port of the table, closes the loop, says which family it
    // heard and what to set in that game, hands the car's gears to the engine, and is kept.
    void automaticSaysWhatItHears() {
        korvanta::platform::UdpTelemetry::PortMap free;
        for (std::uint16_t port : korvanta::telemetry::automaticPorts()) free.emplace_back(port, 0);
        free.emplace_back(9996, 9);  // Assetto Corsa's port: nobody there
        {
            Run run(file(), free);
            run.form1->SpielRueckmeldung->trigger();
            run.chooseRow(run.form5->CB_Format, 1);
            QVERIFY(run.udp.automatic());
            QVERIFY(run.engine->gameSyncChosen());
            QVERIFY(!run.form5->E_Port->isEnabled());
            QVERIFY(!run.form5->E_Adresse->isEnabled());
            QVERIFY2(run.form5->Status->text().contains(QStringLiteral("Noch kein Spiel erkannt")),
                     qPrintable(run.form5->Status->text()));
            QVERIFY2(run.form5->ImSpiel->text().contains(QStringLiteral("4444, 5301, 20777 und 5606")),
                     qPrintable(run.form5->ImSpiel->text()));
            korvanta::test::LoopbackPort sender;  // a socket of the game's
            const auto packet = korvanta::test::packets::codemasters(3.0f, 66, 5.0f);
            QVERIFY(sender.sendTo(run.udp.portFor(20777), packet));
            QTRY_COMPARE(run.engine->gameCarGears(), 5);
            QTRY_VERIFY2(run.form5->Status->text().contains(
                             QStringLiteral("Erkannt: Codemasters (DiRT Rally 2.0, DiRT 4, GRID …)")),
                         qPrintable(run.form5->Status->text()));
            QVERIFY(run.form5->ImSpiel->text().contains(QStringLiteral("„<udp …/>“ enabled=\"true\", extradata=\"3\"")));
            QCOMPARE(run.form5->ImSpiel->textFormat(), Qt::PlainText);  // the quoted XML stays visible
            QVERIFY2(stored().contains(QStringLiteral("format=auto")), qPrintable(stored()));
            run.chooseRow(run.form5->CB_Format, 0);
            QCOMPARE(run.engine->gameCarGears(), 0);  // off: nothing is known of the car
        }
        {
            QFile f(file());
            QVERIFY(f.open(QIODevice::ReadWrite));
            QByteArray text = f.readAll().replace("format=off", "format=auto");
            f.resize(0);
            f.write(text);
        }
        Run again(file(), free);
        QCOMPARE(again.form5->CB_Format->currentIndex(), 1);
        QVERIFY(again.udp.automatic());
    }

    // The port is taken by another program: the window says so in German, nothing listens, the
    // loop stays open, and nothing else changes.
    void aPortAlreadyTakenIsSaid() {
        Run run(file());
        run.lever->engage(Gear::G1);
        run.time.advance(10);
        const int before = run.shifts();
        korvanta::test::LoopbackPort taken;
        korvanta::ui::GameChoices c;
        c.format = korvanta::telemetry::Format::outGauge;
        c.port = taken.port();
        run.form5->apply(c);
        QVERIFY(!run.udp.listening());
        QVERIFY(!run.engine->gameSyncChosen());
        QVERIFY2(run.form5->Status->text().contains(QString::number(taken.port())), qPrintable(run.form5->Status->text()));
        QVERIFY2(!run.form5->Status->text().contains(QStringLiteral("Empfängt")), qPrintable(run.form5->Status->text()));
        QVERIFY(run.form1->Rueckmeldung->isHidden());
        run.lever->engage(Gear::G2);
        run.time.advance(200);
        QCOMPARE(run.shifts(), before + 1);  // the lever shifts as ever
    }

    // "Gang abgleichen" from the menu and its shortcut, with the lowest gear chosen; from a wheel
    // button learned in the window; the window says how many shifts are left.
    void resyncFromMenuAndFromALearnedButton() {
        {
            Run run(file());
            QCOMPARE(run.form1->GangAbgleichen->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_G));
            run.chooseRow(run.form5->CB_Niedrigster, 2);  // "1"
            QCOMPARE(run.engine->lowestGear(), korvanta::LowestGear::first);
            run.lever->engage(Gear::G3);
            run.time.advance(10);
            const int before = run.shifts();
            run.form1->GangAbgleichen->trigger();
            const auto plan = korvanta::resyncPlan(Gear::G3, korvanta::LowestGear::first);
            QCOMPARE(run.engine->resyncRemaining(), plan.downs + plan.ups - 1);
            QVERIFY(!run.form1->Rueckmeldung->isHidden());
            QCOMPARE(run.form1->Rueckmeldung->text(),
                     QStringLiteral("Gang abgleichen: noch %1 Schaltungen …").arg(plan.downs + plan.ups - 1));
            run.time.advance((plan.downs + plan.ups) * (korvanta::kResyncSpacingMs + 200));
            QCOMPARE(run.engine->resyncRemaining(), 0);
            QVERIFY(run.form1->Rueckmeldung->isHidden());
            QVERIFY(run.shifts() - before >= plan.downs + plan.ups);

            run.form5->Show();
            run.form5->But_Anlernen->click();
            QCOMPARE(run.form5->Abgleichtaste->text(), QStringLiteral("Die Taste am Lenkrad drücken …"));
            QCOMPARE(run.form5->But_Anlernen->text(), QStringLiteral("Abbrechen"));
            run.lever->press(4);
            run.time.advance(10);
            QCOMPARE(run.form5->Abgleichtaste->text(), QStringLiteral("Taste 4"));
            QVERIFY2(stored().contains(QStringLiteral("resync=4")), qPrintable(stored()));
            QVERIFY2(stored().contains(QStringLiteral("lowest=1")), qPrintable(stored()));
        }
        Run again(file());
        QCOMPARE(again.engine->resyncButton(), 4);
        QCOMPARE(again.engine->lowestGear(), korvanta::LowestGear::first);
        again.lever->engage(Gear::G2);
        again.time.advance(10);
        again.lever->press(4);
        again.time.advance(10);
        QVERIFY(again.engine->resyncRemaining() > 0);
        again.form5->But_Keine->click();
        QCOMPARE(again.engine->resyncButton(), 0);
        QVERIFY(stored().contains(QStringLiteral("resync=0")));
    }

    // The line under the gate for each state of the loop, with the gears it names.
    void theLineUnderTheGateForEachState() {
        using State = korvanta::GameSyncStatus::State;
        using Tone = korvanta::ui::GameSyncView::Tone;
        using korvanta::GameGear;
        struct Row {
            State state;
            std::optional<GameGear> game;
            Gear lever;
            const char* text;
            Tone tone;
        };
        const Row rows[] = {
            {State::inStep, GameGear(Gear::G3), Gear::G3, "Spiel im Gang des Hebels.", Tone::calm},
            {State::correcting, GameGear(Gear::G3), Gear::G4, "Spiel in 3, Hebel in 4: Korvanta gleicht an …", Tone::busy},
            {State::refused, GameGear(Gear::G5), Gear::G6, "Das Spiel nimmt Gang 6 nicht an – es bleibt in 5.", Tone::warning},
            {State::selfShifting, GameGear(Gear::G5), Gear::G4,
             "Das Spiel schaltet selbst (Automatik oder Schaltwippen) – Korvanta gleicht erst wieder ab, wenn der "
             "Hebel bewegt wird.",
             Tone::warning},
            {State::holding, GameGear(Gear::G3), Gear::N, "Hebel in N: das Spiel behält seinen Gang.", Tone::calm},
        };
        for (const Row& r : rows) {
            korvanta::GameSyncStatus s;
            s.state = r.state;
            s.game = r.game;
            s.lever = GameGear(r.lever);
            const korvanta::ui::GameSyncView v = korvanta::ui::gameSyncView(s, 0);
            QVERIFY(v.shown);
            QCOMPARE(v.text, QString::fromUtf8(r.text));
            QCOMPARE(v.tone, r.tone);
        }
    }
};

QTEST_MAIN(GameWindowTest)
#include "GameWindowTest.moc"
