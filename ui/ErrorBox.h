#pragma once
// The application's error box, the one place an error that leaves a handler is shown.
#include <QString>

#include <string>

namespace korvanta::ui {

// The application title, shown on the task bar and on the error box.
inline const QString kApplicationTitle = QStringLiteral("Korvanta");

// Queues the box for the message: it opens once the failing handler has finished, with a stop
// icon and an OK button; its text is the message followed by a full stop. The box is modal for
// the user while the timers go on firing behind it.
void showErrorLater(const std::string& message);

// The text of that box.
QString errorText(const std::string& message);

}  // namespace korvanta::ui
