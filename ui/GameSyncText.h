#pragma once
// What the main window says about the game's gear: the gear the telemetry reports, and a German
// line on what the loop or "Gang abgleichen" does now. Without widgets, so a test reads the texts.
#include <QString>

#include "core/GameSync.h"

namespace korvanta::ui {

struct GameSyncView {
    enum class Tone { calm, busy, warning, idle };
    bool shown = false;  // false: neither telemetry chosen nor a resync running
    QString gear;        // the game's gear, "–" when unknown
    QString text;
    Tone tone = Tone::idle;
    bool operator==(const GameSyncView&) const = default;
};

// `resyncRemaining` > 0: "Gang abgleichen" is under way and speaks instead of the loop.
GameSyncView gameSyncView(const GameSyncStatus& status, int resyncRemaining);

}  // namespace korvanta::ui
