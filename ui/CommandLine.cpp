#include "ui/CommandLine.h"

#include <array>
#include <optional>
#include <string_view>

namespace korvanta::ui {

namespace {

// The options QGuiApplication and QApplication take (Qt also accepts them with two dashes, and
// some as -option=value). The flag says whether the next argument is the option's value.
struct QtOption {
    std::string_view name;
    bool takesValue;
};
constexpr std::array kQtOptions{
    QtOption{"platform", true},     QtOption{"platformpluginpath", true}, QtOption{"platformtheme", true},
    QtOption{"plugin", true},       QtOption{"qwindowgeometry", true},    QtOption{"qwindowicon", true},
    QtOption{"qwindowtitle", true}, QtOption{"session", true},            QtOption{"display", true},
    QtOption{"geometry", true},     QtOption{"style", true},              QtOption{"stylesheet", true},
    QtOption{"qmljsdebugger", false}, QtOption{"reverse", false},         QtOption{"widgetcount", false},
    QtOption{"nograb", false},      QtOption{"dograb", false},            QtOption{"sync", false},
};

// How many arguments a Qt option at arg takes (1 or 2), or 0 when it is not one of Qt's.
int qtOptionLength(std::string_view arg) {
    if (arg.size() < 2 || arg[0] != '-') return 0;
    arg.remove_prefix(arg.starts_with("--") ? 2 : 1);
    const auto eq = arg.find('=');
    const bool inlineValue = eq != std::string_view::npos;
    const std::string_view name = arg.substr(0, eq);
    for (const QtOption& o : kQtOptions)
        if (o.name == name) return o.takesValue && !inlineValue ? 2 : 1;
    return 0;
}

std::string quoted(std::string_view arg) { return "„" + std::string(arg) + "“"; }

}  // namespace

CommandLine readCommandLine(int argc, const char* const argv[]) {
    using A = CommandLine::Action;
    const auto refuse = [argc](std::string problem) { return CommandLine{A::refused, std::move(problem), argc}; };
    bool help = false, version = false, listWheels = false;
    std::optional<CommandLine::Action> menuEntry;  // --install-desktop-entry, --remove-desktop-entry
    int i = 1;
    for (; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--") break;
        if (arg == "--help" || arg == "-h")
            help = true;
        else if (arg == "--version")
            version = true;
        else if (arg == "--list-wheels")
            listWheels = true;
        else if (arg == "--install-desktop-entry")
            menuEntry = CommandLine::Action::installDesktopEntry;
        else if (arg == "--remove-desktop-entry")
            menuEntry = CommandLine::Action::removeDesktopEntry;
        else if (arg == "--autostart")
            ;  // the mark of the Windows autostart entry: starts as a start from the session does
        else if (const int n = qtOptionLength(arg)) {
            if (i + n > argc) return refuse("Option " + quoted(arg) + " braucht einen Wert");
            i += n - 1;
        } else if (arg.starts_with('-'))
            return refuse("unbekannte Option " + quoted(arg));
        else
            return refuse("unerwartetes Argument " + quoted(arg));
    }
    const int qtArgc = i;
    if (i + 1 < argc) return refuse("unerwartetes Argument " + quoted(argv[i + 1]));
    return {help ? A::help : version ? A::version : listWheels ? A::listWheels : menuEntry.value_or(A::run), {}, qtArgc};
}

std::string helpText() {
    return "Aufruf: korvanta [OPTION] [--]\n"
           "\n"
           "Korvanta schaltet mit dem H-Schalthebel des Lenkrads in Spielen, die nur sequenziell\n"
           "schalten: Bei jedem Schritt des Hebels entlang R, N, 1 … 6 sendet es einen Schaltbefehl\n"
           "(F4 hoch, F3 runter; an ein Arduino \"p\" und \"m\"). Ohne Option öffnet es sein Fenster;\n"
           "die Anleitung steht dort unter \"?\" > \"Hilfe\".\n"
           "\n"
           "Optionen:\n"
           "  --list-wheels  die Controller auflisten, die Korvanta sieht, und beenden\n"
           "  --autostart    wie ohne Option starten (so startet der Eintrag \"Mit der Sitzung\n"
           "                 starten\" Korvanta unter Windows)\n"
           "  --version      die Version ausgeben und beenden\n"
           "  -h, --help     diese Hilfe ausgeben und beenden\n"
#ifndef _WIN32
           "  --install-desktop-entry  Korvanta mit Symbol ins Menü der Arbeitsumgebung eintragen\n"
           "                           (für die entpackte Linux-Ausgabe) und beenden\n"
           "  --remove-desktop-entry   diesen Menüeintrag wieder entfernen und beenden\n"
#endif
           "\n"
           "Optionen von Qt wie -platform, -style und -display gehen an Qt. Nach -- folgen keine\n"
           "Optionen mehr; Argumente nimmt Korvanta keine.\n"
#ifndef _WIN32
           "Mehr dazu: man korvanta\n"
#endif
        ;
}

std::string versionText() { return "Korvanta " KORVANTA_VERSION "\n"; }

}  // namespace korvanta::ui
