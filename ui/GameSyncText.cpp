#include "ui/GameSyncText.h"

namespace korvanta::ui {

namespace {

QString textOf(const GameGear& g) { return QString::fromStdString(g.text()); }

}  // namespace

GameSyncView gameSyncView(const GameSyncStatus& s, int resyncRemaining) {
    using State = GameSyncStatus::State;
    using Tone = GameSyncView::Tone;
    GameSyncView v;
    v.gear = s.game ? textOf(*s.game) : QStringLiteral("–");
    if (resyncRemaining > 0) {
        v.shown = true;
        v.tone = Tone::busy;
        v.text = resyncRemaining == 1 ? QStringLiteral("Gang abgleichen: noch eine Schaltung …")
                                      : QStringLiteral("Gang abgleichen: noch %1 Schaltungen …").arg(resyncRemaining);
        return v;
    }
    const QString lever = textOf(s.lever);
    switch (s.state) {
    case State::off: return {};
    case State::noGameGear:
        v.tone = Tone::idle;
        v.text = QStringLiteral("Keine Daten vom Spiel (Pause, Menü oder geschlossen) – Korvanta schaltet "
                                "ohne Rückmeldung.");
        break;
    case State::inStep:
        v.tone = Tone::calm;
        v.text = QStringLiteral("Spiel im Gang des Hebels.");
        break;
    case State::holding:
        v.tone = Tone::calm;
        v.text = QStringLiteral("Hebel in N: das Spiel behält seinen Gang.");
        break;
    case State::correcting:
        v.tone = Tone::busy;
        v.text = QStringLiteral("Spiel in %1, Hebel in %2: Korvanta gleicht an …").arg(v.gear, lever);
        break;
    case State::selfShifting:
        v.tone = Tone::warning;
        v.text = QStringLiteral("Das Spiel schaltet selbst (Automatik oder Schaltwippen) – Korvanta gleicht "
                                "erst wieder ab, wenn der Hebel bewegt wird.");
        break;
    case State::refused:
        v.tone = Tone::warning;
        v.text = QStringLiteral("Das Spiel nimmt Gang %1 nicht an – es bleibt in %2.").arg(lever, v.gear);
        break;
    }
    v.shown = true;
    return v;
}

}  // namespace korvanta::ui
