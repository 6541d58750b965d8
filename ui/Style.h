#pragma once
// Shared looks of both windows: the font and the placing of controls at fixed positions.
#include <QFont>
#include <QRect>

class QFrame;
class QLabel;
class QWidget;

namespace korvanta::ui {

// Tahoma, 11 pixels high; a narrow sans face where Tahoma is not installed.
QFont windowFont();

// Places a control at (left, top) with its size, as the window layout gives it.
void place(QWidget* control, const char* name, QRect geometry);

// A label sizes itself to its text like an auto-sized label: it keeps its place and grows to
// the right when the font here is wider than the one it was laid out with; a word-wrapped label
// grows downwards instead.
void placeLabel(QLabel* label, const char* name, QRect geometry);

// The white band across the top or the bottom of a settings window, placed like a control.
QFrame* whiteBand(QWidget* parent, const char* name, QRect geometry);

}  // namespace korvanta::ui
