// The one step that is missing for /dev/uinput, decided over the facts of a system: each row is a
// system a player may have (Steam's rule or none, the module, the group, the seat's access list).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/KeySink.h"
#include "platform/uinput/UinputAccess.h"

namespace {

using korvanta::platform::uinput::UinputFacts;
namespace access = korvanta::platform::uinput;

const std::string kSteamRule = "/usr/lib/udev/rules.d/60-steam-input.rules";

struct Row {
    const char* name;
    UinputFacts facts;
    std::vector<std::string> says;  // each is in the step; none: no step
};

UinputFacts steamDeck() {
    UinputFacts f;
    f.node = f.module = f.acl = f.activeSeatSession = f.steamOs = true;
    f.seatRule = kSteamRule;
    return f;
}

std::vector<Row> rows() {
    std::vector<Row> r;
    UinputFacts f = steamDeck();
    f.opens = true;
    r.push_back({"opens", f, {}});
    f = steamDeck();
    f.acl = true;
    r.push_back({"AccessListGrantedButRefused", f, {}});  // nothing this table knows explains it
    f = UinputFacts{};
    f.node = f.module = f.activeSeatSession = true;
    r.push_back({"NoRule", f, {"echo 'KERNEL==\"uinput\"", "sudo tee /etc/udev/rules.d/60-korvanta-uinput.rules",
                               "sudo udevadm control --reload-rules && sudo modprobe uinput"}});
    f.steamOs = true;
    r.push_back({"NoRuleOnSteamOs", f, {"sudo tee /etc/udev/rules.d/60-korvanta-uinput.rules", "passwd"}});
    f = steamDeck();
    f.node = f.module = f.acl = false;
    f.steamOs = false;
    r.push_back({"RuleButNoModule", f, {kSteamRule, "echo uinput | sudo tee /etc/modules-load.d/uinput.conf && sudo modprobe uinput"}});
    f = steamDeck();
    f.module = false;
    f.acl = false;
    r.push_back({"StaticNodeLoadsTheModuleItself", f, {"sudo udevadm trigger --sysname-match=uinput"}});
    f = steamDeck();
    f.acl = false;
    r.push_back({"RuleNotYetApplied", f, {kSteamRule, "sudo udevadm trigger --sysname-match=uinput --settle", "passwd"}});
    f.activeSeatSession = false;
    r.push_back({"NotAtTheSeat", f, {"SSH", "am Bildschirm"}});
    f = UinputFacts{};
    f.node = f.module = true;
    f.groupRule = "/etc/udev/rules.d/99-uinput.rules";
    f.group = "input";
    r.push_back({"GroupRuleNotMember", f, {"/etc/udev/rules.d/99-uinput.rules", "sudo usermod -aG input \"$USER\"", "ab- und wieder anmelden"}});
    f.inGroup = true;
    r.push_back({"GroupRuleMember", f, {}});
    return r;
}

class MissingStep : public testing::TestWithParam<Row> {};

TEST_P(MissingStep, NamesTheOneStepWithItsCommand) {
    const Row& row = GetParam();
    const std::string step = access::missingUinputStep(row.facts);
    if (row.says.empty()) {
        EXPECT_EQ(step, "");
        return;
    }
    for (const std::string& part : row.says) EXPECT_NE(step.find(part), std::string::npos) << part << "\nin: " << step;
    // One step: one command line, not the general list.
    EXPECT_EQ(step.find("1. "), std::string::npos) << step;
}

INSTANTIATE_TEST_SUITE_P(Systems, MissingStep, testing::ValuesIn(rows()),
                         [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

TEST(UinputRules, SeatAndGroupAreReadFromTheRuleText) {
    struct Case {
        std::string text;
        bool seat;
        const char* group;
    };
    const Case cases[] = {
        // Valve's rule (SteamOS, Fedora's and Debian's steam-devices, Arch's steam as 70-steam-input.rules)
        {"# Valve USB devices\nSUBSYSTEM==\"usb\", ATTRS{idVendor}==\"28de\", MODE=\"0666\"\n"
         "KERNEL==\"uinput\", SUBSYSTEM==\"misc\", TAG+=\"uaccess\", OPTIONS+=\"static_node=uinput\"\n",
         true, ""},
        {std::string(korvanta::platform::linux_keys::kUinputRule), true, ""},
        {"KERNEL==\"uinput\", MODE=\"0660\", GROUP=\"input\", OPTIONS+=\"static_node=uinput\"\n", false, "input"},
        {"# KERNEL==\"uinput\", TAG+=\"uaccess\"\n", false, ""},                       // a comment
        {"KERNEL==\"hidraw*\", TAG+=\"uaccess\"\n", false, ""},                         // another device
        {"", false, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(access::grantsUinputToSeat(c.text), c.seat) << c.text;
        EXPECT_EQ(access::uinputGroup(c.text), c.group) << c.text;
    }
}

TEST(UinputNotice, TheMissingStepTakesThePlaceOfTheGeneralSteps) {
    const std::string general = korvanta::platform::linux_keys::uinputSteps();
    UinputFacts noRule;
    noRule.node = noRule.module = noRule.activeSeatSession = true;
    const std::string notice = access::withMissingStep("Kopf.\n\n" + general, noRule);
    EXPECT_EQ(notice, "Kopf.\n\n" + access::missingUinputStep(noRule));
    UinputFacts unknown = steamDeck();  // access list there, yet refused: the general steps stay
    EXPECT_EQ(access::withMissingStep("Kopf.\n\n" + general, unknown), "Kopf.\n\n" + general);
    EXPECT_EQ(access::withMissingStep("", noRule), "") << "no notice stays none";
}

}  // namespace
