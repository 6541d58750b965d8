#pragma once
// Why /dev/uinput does not open for this user, and the one step that is missing on this system,
// with its exact command. Korvanta only reads the system here and changes nothing: the player
// runs the command. The facts are read by readUinputFacts (one thin pass over /dev, /sys, the
// udev rule folders and logind's session file); the decision is missingUinputStep, over facts.
#include <string>
#include <string_view>

namespace korvanta::platform::uinput {

struct UinputFacts {
    bool opens = false;          // /dev/uinput opens for writing now
    bool node = false;           // /dev/uinput exists
    bool module = false;         // the uinput module is loaded or built in (/sys/class/misc/uinput)
    std::string seatRule;        // a udev rule file that tags uinput with uaccess (Steam's, Korvanta's)
    std::string groupRule;       // else a rule file that gives uinput to a group
    std::string group;           // that group
    bool inGroup = false;        // this user is in that group now
    bool acl = false;            // the node's access list lets this user write
    bool activeSeatSession = false;  // this process runs in the active local session of a seat
    bool steamOs = false;        // SteamOS (sudo needs a password set with passwd first)
};

// Reads the facts of this system for this process.
UinputFacts readUinputFacts();

// Whether a udev rule file's text gives /dev/uinput to the user at the seat (TAG+="uaccess"),
// and else the group a rule gives it to ("" when none).
bool grantsUinputToSeat(std::string_view rules);
std::string uinputGroup(std::string_view rules);

// The one step that is missing, in German, with its command; empty when uinput opens or when
// no single step explains why not (then the general steps stand).
std::string missingUinputStep(const UinputFacts& facts);

// A notice whose last part is the general steps (uinputSteps) gets the missing step of this
// system in their place; a notice without them, or a system without a known step, stays as it is.
std::string withMissingStep(const std::string& notice, const UinputFacts& facts);
std::string withMissingStep(const std::string& notice);  // over readUinputFacts()

}  // namespace korvanta::platform::uinput
