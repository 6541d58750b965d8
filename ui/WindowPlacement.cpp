#include "ui/WindowPlacement.h"

#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace korvanta::ui {

#ifdef _WIN32

namespace {

// A frame not known yet (the window was never shown): room for borders and a title bar.
constexpr int kFrameWidth = 16;
constexpr int kFrameHeight = 40;

}  // namespace

void placeOnScreen(QWidget& window) {
    if (window.isVisible() || window.testAttribute(Qt::WA_Moved)) return;
    QWidget* owner = window.parentWidget() ? window.parentWidget()->window() : nullptr;
    if (!owner || !owner->screen()) return;
    const QRect area = owner->screen()->availableGeometry();
    QSize frame = window.frameGeometry().size();
    if (frame == window.size()) frame += QSize(kFrameWidth, kFrameHeight);
    QRect place(QPoint(), frame);
    place.moveCenter(owner->frameGeometry().center());
    // Where the window is larger than the screen its top left corner stays on it.
    const int x = std::max(area.left(), std::min(place.left(), area.right() + 1 - place.width()));
    const int y = std::max(area.top(), std::min(place.top(), area.bottom() + 1 - place.height()));
    window.move(x, y);  // a window's position is that of its frame
}

#else

// On X11 and Wayland the window manager places a new window; an explicit place would overrule it.
void placeOnScreen(QWidget&) {}

#endif

}  // namespace korvanta::ui
