#pragma once
class QWidget;

namespace korvanta::ui {

// On Windows, before a window of the main window first shows: centred on the main window, as
// Qt would place it, but moved so that the whole window, title bar included, lies on that
// screen. Qt itself only centres: beside a main window near the screen's edge a larger window
// such as "Hilfe" would start with its title bar above the screen, where it can be neither
// moved nor closed, since Windows keeps a window where it asks to be. A window that is already
// shown, or has been placed before, keeps its place. Elsewhere the window manager places it.
void placeOnScreen(QWidget& window);

}  // namespace korvanta::ui
