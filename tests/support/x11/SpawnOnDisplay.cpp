#include "tests/support/x11/SpawnOnDisplay.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace korvanta::test {

namespace {

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

Spawned spawnOnDisplay(const std::string& program, const std::string& display, const std::string& log) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (!startsWith(*e, "DISPLAY=") && !startsWith(*e, "QT_QPA_PLATFORM=") &&
            !startsWith(*e, "WAYLAND_DISPLAY=") && !startsWith(*e, "ASAN_OPTIONS="))
            env.emplace_back(*e);
    // Under AddressSanitizer: libxkbcommon-x11 hands strndup a buffer without a terminating NUL
    // while Qt connects to the X server, which strict string checks take for an overflow.
    if (const char* asan = std::getenv("ASAN_OPTIONS")) {
        std::string options = asan;
        for (auto at = options.find("strict_string_checks=1"); at != std::string::npos;
             at = options.find("strict_string_checks=1"))
            options.replace(at, 22, "strict_string_checks=0");
        env.push_back("ASAN_OPTIONS=" + options);
    }
    // A lock of the test process's own: Korvantas of other tests and the desktop's run beside it,
    // and every start of one test meets the others of that test.
    if (!std::getenv("KORVANTA_INSTANCE"))
        env.push_back("KORVANTA_INSTANCE=korvanta-test-" + std::to_string(getpid()));
    env.push_back("DISPLAY=" + display);
    env.push_back("QT_QPA_PLATFORM=xcb");
    std::vector<char*> envp;
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);

    std::string path = program;
    char* argv[] = {path.data(), nullptr};
    Spawned spawned;
    posix_spawn_file_actions_t actions;
    spawned.error = posix_spawn_file_actions_init(&actions);
    if (spawned.error != 0) return spawned;
    spawned.error = posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (spawned.error == 0) spawned.error = posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (spawned.error == 0) spawned.error = posix_spawn(&spawned.pid, path.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned.error != 0) spawned.pid = -1;
    return spawned;
}

std::string freshLogFile(const std::string& stem) {
    const char* dir = std::getenv("TMPDIR");
    std::string path = std::string(dir && *dir ? dir : "/tmp") + "/" + stem + "-XXXXXX.log";
    const int fd = ::mkstemps(path.data(), 4);
    if (fd < 0) return {};
    ::close(fd);
    return path;
}

}  // namespace korvanta::test
