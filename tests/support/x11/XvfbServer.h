#pragma once
// A private Xvfb for one test process (or benchmark): started on a free display number chosen
// by Xvfb itself (-displayfd), ready when the constructor returns, stopped by the destructor.
//
//     korvanta::test::XvfbServer xvfb;            // throws std::runtime_error when it cannot start
//     auto input = createLinuxInput({.backend = BackendChoice::XTest, .display = xvfb.display()});
//
// The server runs with -noreset (clients may come and go without resetting keyboard controls)
// and -nolisten tcp. Its output goes to a log file whose text is part of the error message when
// it fails to start.
#include <string>
#include <sys/types.h>

namespace korvanta::test {

class XvfbServer {
public:
    XvfbServer();
    ~XvfbServer();  // SIGTERM, then SIGKILL after 5 s; always reaps the process
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    const std::string& display() const { return display_; }  // ":N"
    int number() const { return number_; }
    pid_t pid() const { return pid_; }  // the server process: for reading /proc, or to stop it

private:
    void start();
    void stop();
    pid_t pid_ = -1;
    int number_ = -1;
    std::string display_;
    std::string logPath_;
};

}  // namespace korvanta::test
