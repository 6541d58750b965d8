#pragma once
// The window "Hilfe": the guide of ui/resources/Anleitung.txt (the same text LIESMICH.txt of the
// Windows folder carries), on Linux how to allow /dev/uinput, and where the choices are kept.
// Works offline; a label in a scroll area, since the Qt built for Windows has no text browser.
#include <QString>
#include <QWidget>

class QLabel;

namespace korvanta::ui {

class HelpWindow final : public QWidget {
    Q_OBJECT
public:
    // settingsLocation: the file or registry key of the stored choices, as ChoiceStore names it.
    explicit HelpWindow(const QString& settingsLocation, QWidget* parent = nullptr);
    QLabel* Anleitung;
};

// Shows the window "Hilfe" of owner (made at the first call, then brought to the front).
void showHelp(QWidget& owner);

// The guide's plain text as rich text: paragraphs; a line underlined with '-' is a heading; lines
// that begin with "1. " or "- " are list items, indented lines continue them; a paragraph
// indented by four spaces is a command, in a fixed-width font (wrapped at its spaces, so that
// the window never needs to scroll sideways).
QString guideHtml(const QString& text);

// The guide as built into the program. Where the choices are kept differs between the systems:
// the guide names the place with this mark, the window and LIESMICH.txt put in their own.
QString guideText();
inline constexpr const char* kSettingsPlace = "@KORVANTA_SETTINGS@";

}  // namespace korvanta::ui
