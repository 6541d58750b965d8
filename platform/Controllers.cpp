/*
 * Turns a listed controller into the record kept of it, finds that record again in a later list,
 * and prints a list as tab-separated text.
 */
#include "platform/Controllers.h"

#include <sstream>

namespace korvanta::platform {

ControllerChoice choiceOf(const ControllerInfo& info) {
    return {info.guid, info.name, info.index, info.serial, info.path};
}

int findController(const std::vector<ControllerInfo>& present, const ControllerChoice& choice) {
    // Rank of each candidate: 3 serial, 2 path, 1 index, 0 the GUID alone; the best, first wins.
    int best = -1, bestRank = -1;
    for (std::size_t i = 0; i < present.size(); ++i) {
        const ControllerInfo& c = present[i];
        if (c.guid != choice.guid) continue;
        // Serials decide only when both sides have one; otherwise the candidate stays in and is
        // ranked by path, index or GUID alone.
        const bool serials = !c.serial.empty() && !choice.serial.empty();
        if (serials && c.serial != choice.serial) continue;
        // An empty path means unknown, so two empty paths must not count as a match.
        const int rank = serials                                         ? 3
                         : !c.path.empty() && c.path == choice.path     ? 2
                         : c.index == choice.index                      ? 1
                                                                        : 0;
        // Strictly greater keeps the first of equals: ranks 0, 1, 1 give position 1.
        if (rank > bestRank) {
            best = static_cast<int>(i);
            bestRank = rank;
        }
    }
    return best;
}

std::string formatControllerList(const std::vector<ControllerInfo>& present) {
    if (present.empty()) return "Keine Controller gefunden.\n";
    std::ostringstream out;
    out << "Index\tGUID\t\t\t\t\tTasten\tAchsen\tName\tSeriennummer\tAnschluss\n";
    for (const ControllerInfo& c : present)
        out << c.index << '\t' << c.guid << '\t' << c.buttons << '\t' << c.axes << '\t' << c.name << '\t'
            << (c.serial.empty() ? "-" : c.serial) << '\t' << (c.path.empty() ? "-" : c.path) << '\n';
    return out.str();
}

}  // namespace korvanta::platform
