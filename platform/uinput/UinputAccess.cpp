#include "platform/uinput/UinputAccess.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/linux/KeySink.h"

namespace korvanta::platform::uinput {

namespace {

constexpr const char* kNode = "/dev/uinput";

// The rule lines that concern uinput, comments left out.
std::vector<std::string_view> uinputLines(std::string_view rules) {
    std::vector<std::string_view> lines;
    while (!rules.empty()) {
        const auto end = rules.find('\n');
        std::string_view line = rules.substr(0, end);
        rules = end == std::string_view::npos ? std::string_view{} : rules.substr(end + 1);
        const auto first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos || line[first] == '#') continue;
        if (line.find("KERNEL==\"uinput\"") != std::string_view::npos) lines.push_back(line);
    }
    return lines;
}

std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The key=value lines of logind's record of a session.
std::string sessionValue(const std::string& record, std::string_view key) {
    std::istringstream lines(record);
    for (std::string line; std::getline(lines, line);)
        if (line.size() > key.size() && line.compare(0, key.size(), key) == 0 && line[key.size()] == '=')
            return line.substr(key.size() + 1);
    return {};
}

// This process's logind session: XDG_SESSION_ID, else the session scope in its cgroup.
std::string sessionId() {
    if (const char* id = std::getenv("XDG_SESSION_ID"); id && *id) return id;
    const std::string cgroup = readText("/proc/self/cgroup");
    const auto at = cgroup.find("/session-");
    if (at == std::string::npos) return {};
    const auto end = cgroup.find(".scope", at);
    return end == std::string::npos ? std::string{} : cgroup.substr(at + 9, end - at - 9);
}

// The POSIX access list of the node grants this user write: an ACL_USER entry for the uid with
// the write bit, not masked out (the kernel's xattr layout: a version word, then tag, perm, id).
bool aclGrantsWrite(const char* path, uid_t uid) {
    std::array<std::uint8_t, 4 + 8 * 64> buf{};
    const ssize_t n = getxattr(path, "system.posix_acl_access", buf.data(), buf.size());
    if (n < 4) return false;
    bool user = false, masked = false;
    for (ssize_t at = 4; at + 8 <= n; at += 8) {
        std::uint16_t tag, perm;
        std::uint32_t id;
        std::memcpy(&tag, &buf[at], 2);
        std::memcpy(&perm, &buf[at + 2], 2);
        std::memcpy(&id, &buf[at + 4], 4);
        if (tag == 0x02 && id == uid && (perm & 2)) user = true;      // ACL_USER
        if (tag == 0x10 && !(perm & 2)) masked = true;                // ACL_MASK
    }
    return user && !masked;
}

bool inGroupNamed(const std::string& name) {
    const group* g = getgrnam(name.c_str());
    if (!g) return false;
    if (getegid() == g->gr_gid) return true;
    std::array<gid_t, 256> groups{};
    const int n = getgroups(static_cast<int>(groups.size()), groups.data());
    for (int i = 0; i < n; ++i)
        if (groups[static_cast<std::size_t>(i)] == g->gr_gid) return true;
    return false;
}

// A command on a line of its own, indented under the text.
std::string commandLine(std::string_view command) { return "\n   " + std::string(command); }

}  // namespace

bool grantsUinputToSeat(std::string_view rules) {
    for (const std::string_view line : uinputLines(rules))
        if (line.find("TAG+=\"uaccess\"") != std::string_view::npos) return true;
    return false;
}

std::string uinputGroup(std::string_view rules) {
    for (const std::string_view line : uinputLines(rules)) {
        const auto at = line.find("GROUP=\"");
        if (at == std::string_view::npos) continue;
        const auto end = line.find('"', at + 7);
        if (end != std::string_view::npos) return std::string(line.substr(at + 7, end - at - 7));
    }
    return {};
}

UinputFacts readUinputFacts() {
    UinputFacts facts;
    const int fd = ::open(kNode, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    facts.opens = fd >= 0;
    if (fd >= 0) ::close(fd);
    std::error_code ec;
    facts.node = std::filesystem::exists(kNode, ec);
    facts.module = std::filesystem::exists("/sys/class/misc/uinput", ec);
    // udev's rule folders, in the order udev reads them; a file of the same name earlier masks
    // the later one.
    std::vector<std::string> seen;
    for (const char* dir : {"/etc/udev/rules.d", "/run/udev/rules.d", "/usr/local/lib/udev/rules.d",
                            "/usr/lib/udev/rules.d", "/lib/udev/rules.d"}) {
        // Stepped with an error code: a folder that cannot be read ends its loop, never throws.
        for (auto it = std::filesystem::directory_iterator(dir, ec); !ec && it != std::filesystem::directory_iterator();
             it.increment(ec)) {
            const std::filesystem::directory_entry& entry = *it;
            const std::string name = entry.path().filename().string();
            if (entry.path().extension() != ".rules") continue;
            bool masked = false;
            for (const std::string& s : seen) masked = masked || s == name;
            if (masked) continue;
            seen.push_back(name);
            const std::string text = readText(entry.path());
            if (facts.seatRule.empty() && grantsUinputToSeat(text)) facts.seatRule = entry.path().string();
            if (facts.groupRule.empty())
                if (std::string g = uinputGroup(text); !g.empty()) {
                    facts.groupRule = entry.path().string();
                    facts.group = std::move(g);
                }
        }
    }
    if (!facts.group.empty()) facts.inGroup = inGroupNamed(facts.group);
    facts.acl = aclGrantsWrite(kNode, getuid());
    if (const std::string id = sessionId(); !id.empty() && id.find('/') == std::string::npos) {
        const std::string record = readText("/run/systemd/sessions/" + id);
        facts.activeSeatSession = sessionValue(record, "ACTIVE") == "1" && !sessionValue(record, "SEAT").empty() &&
                                  sessionValue(record, "REMOTE") != "1";
    }
    const std::string osRelease = readText("/etc/os-release");
    facts.steamOs = osRelease.find("\nID=steamos") != std::string::npos || osRelease.rfind("ID=steamos", 0) == 0;
    return facts;
}

std::string missingUinputStep(const UinputFacts& f) {
    if (f.opens) return {};
    const std::string sudoFirst =
        f.steamOs ? "\n   (Auf dem Steam Deck braucht sudo ein Passwort: einmal in der Konsole mit passwd festlegen.)"
                  : "";
    if (f.seatRule.empty() && f.group.empty()) {
        // No rule gives uinput to the user: Korvanta's rule, then the module, loaded without a reboot.
        return "Auf diesem System gibt keine udev-Regel /dev/uinput frei (weder die von Steam noch die von "
               "Korvanta). Legen Sie Korvantas Regel an und laden Sie sie, in einer Konsole:" +
               commandLine("echo '" + std::string(linux_keys::kUinputRule) + "' | sudo tee /etc/udev/rules.d/" +
                      std::string(linux_keys::kUinputRuleFileName) + " && " +
                      std::string(linux_keys::kUinputLoadCommand)) +
               sudoFirst + "\nDanach Korvanta neu starten.";
    }
    const std::string rule = f.seatRule.empty() ? f.groupRule : f.seatRule;
    if (!f.module && !f.node)
        return "Die udev-Regel " + rule + " ist da, aber das Modul uinput ist nicht geladen. Laden Sie es, auch "
               "für jeden weiteren Start:" +
               commandLine("echo uinput | sudo tee /etc/modules-load.d/uinput.conf && sudo modprobe uinput") + sudoFirst +
               "\nDanach Korvanta neu starten.";
    if (f.seatRule.empty()) {
        if (f.inGroup) return {};
        return "Die udev-Regel " + rule + " gibt /dev/uinput der Gruppe " + f.group +
               ", und Sie gehören nicht dazu. Treten Sie ihr bei:" +
               commandLine("sudo usermod -aG " + f.group + " \"$USER\"") + sudoFirst +
               "\nDanach ab- und wieder anmelden.";
    }
    if (f.acl) return {};
    if (!f.activeSeatSession)
        return "Die udev-Regel " + rule + " gibt /dev/uinput nur dem, der an diesem Rechner angemeldet ist, und "
               "Korvanta läuft nicht in dieser Sitzung (etwa über SSH, sudo oder als anderer Benutzer). Starten "
               "Sie Korvanta aus dem Menü oder der Konsole der Arbeitsumgebung am Bildschirm.";
    return "Die udev-Regel " + rule + " ist da, aber noch nicht auf /dev/uinput angewandt (die Regel kam nach "
           "dem Start). Wenden Sie sie an:" +
           commandLine("sudo udevadm trigger --sysname-match=uinput --settle") + sudoFirst +
           "\nDanach Korvanta neu starten (oder ab- und wieder anmelden).";
}

std::string withMissingStep(const std::string& notice, const UinputFacts& facts) {
    const std::string general = linux_keys::uinputSteps();
    const std::string step = missingUinputStep(facts);
    if (step.empty() || notice.size() < general.size() ||
        notice.compare(notice.size() - general.size(), general.size(), general) != 0)
        return notice;
    return notice.substr(0, notice.size() - general.size()) + step;
}

std::string withMissingStep(const std::string& notice) { return withMissingStep(notice, readUinputFacts()); }

}  // namespace korvanta::platform::uinput
