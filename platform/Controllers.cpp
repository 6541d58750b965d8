#include "platform/Controllers.h"

#include <sstream>

namespace korvanta::platform {

int findController(const std::vector<ControllerInfo>& present, const ControllerChoice& choice) {
    int first = -1;
    for (std::size_t i = 0; i < present.size(); ++i) {
        if (present[i].guid != choice.guid) continue;
        if (present[i].index == choice.index) return static_cast<int>(i);
        if (first < 0) first = static_cast<int>(i);
    }
    return first;
}

std::string formatControllerList(const std::vector<ControllerInfo>& present) {
    if (present.empty()) return "Keine Controller gefunden.\n";
    std::ostringstream out;
    out << "Index\tGUID\t\t\t\t\tTasten\tAchsen\tName\n";
    for (const ControllerInfo& c : present)
        out << c.index << '\t' << c.guid << '\t' << c.buttons << '\t' << c.axes << '\t' << c.name << '\n';
    return out.str();
}

}  // namespace korvanta::platform
