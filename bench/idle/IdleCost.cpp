// Idle cost of the application beside its floor, on one private Xvfb, in the same run.
//
//   bench_idle <korvanta> <floor> [seconds, default 60] [starts, default 5]
//
// 1. Start to window: each program is started `starts` times, one at a time; an X client that
//    watches the root window (SubstructureNotifyMask) notes the MapNotify of the first top-level
//    window whose _NET_WM_PID is the child's; the time counts from just before fork().
// 2. Both programs are started once more and left running side by side. After 2 s of settling,
//    /proc is read for `seconds` seconds: CPU (utime+stime of /proc/PID/stat, and the
//    nanoseconds of /proc/PID/task/*/schedstat), context switches (voluntary + nonvoluntary of
//    every thread in /proc/PID/task/*/status), then the peak RSS (VmHWM). Then SIGTERM.
// Prints "name value" lines; nothing passes or fails.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/x11/XvfbServer.h"

namespace {

using Steady = std::chrono::steady_clock;

// Holds running totals since the process began, so a figure comes from subtracting an earlier
// sample from a later one. cpuTicks covers the whole process, while cpuNs and switches are summed
// over the threads listed at that moment. threads is a plain count and is not subtracted.
struct Sample {
    long long cpuTicks = 0;     // utime + stime, clock ticks
    long long cpuNs = 0;        // schedstat run time of all threads
    long long switches = 0;     // voluntary + nonvoluntary, all threads
    int threads = 0;
};

// A file that cannot be opened gives an empty string, not an exception. The callers rely on this:
// sample() throws on an empty stat, statusField() returns -1, and atoll reads 0.
std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Finds the first "name:" as plain text and reads the number after it, so "VmHWM:   51200 kB"
// gives 51200; -1 if the field is absent. "voluntary_ctxt_switches" is also the tail of the
// nonvoluntary name, so the right value depends on the kernel writing the voluntary line first.
long long statusField(const std::string& status, const std::string& name) {
    const auto at = status.find(name + ":");
    if (at == std::string::npos) return -1;
    return std::atoll(status.c_str() + at + name.size() + 1);
}

// Throws only when the process's own stat cannot be read. A thread that ends during the walk adds
// zeros instead of failing the run.
Sample sample(pid_t pid) {
    Sample s;
    const std::string base = "/proc/" + std::to_string(pid);
    const std::string stat = readFile(base + "/stat");
    // The command name stands in parentheses and may itself hold spaces or ')', so fields can be
    // counted only after the last one. In "42 (a) b) S 1", close + 2 skips ") " and leaves "S 1".
    const auto close = stat.rfind(')');
    if (close == std::string::npos) throw std::runtime_error("cannot read " + base + "/stat");
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    // After the command: state is field 3; utime and stime are fields 14 and 15.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14 || i == 15) s.cpuTicks += std::atoll(field.c_str());
    }
    if (DIR* dir = opendir((base + "/task").c_str())) {
        while (const dirent* entry = readdir(dir)) {
            if (entry->d_name[0] == '.') continue;
            const std::string task = base + "/task/" + entry->d_name;
            const std::string status = readFile(task + "/status");
            // The clamp turns the -1 of a missing field into 0; otherwise a thread that has just
            // ended would lower the total.
            s.switches += std::max(0LL, statusField(status, "voluntary_ctxt_switches")) +
                          std::max(0LL, statusField(status, "nonvoluntary_ctxt_switches"));
            // The first number in schedstat is the time spent on the CPU; atoll stops at the space
            // after it.
            s.cpuNs += std::atoll(readFile(task + "/schedstat").c_str());
            ++s.threads;
        }
        closedir(dir);
    }
    return s;
}

// Must be read while the process is alive: once it has exited, its status has no VmHWM line and
// this returns -1.
long long peakRssKiB(pid_t pid) { return statusField(readFile("/proc/" + std::to_string(pid) + "/status"), "VmHWM"); }

// Owns one X connection that serves every start, so the event selection is made once and start()
// can be called repeatedly.
class RootWatch {
public:
    explicit RootWatch(const std::string& display) {
        display_ = XOpenDisplay(display.c_str());
        if (!display_) throw std::runtime_error("cannot open " + display);
        XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
        // False creates the atom if no client has used the name yet, as can be the case on a fresh
        // server. With True it could be None, and no window would ever match.
        pidAtom_ = XInternAtom(display_, "_NET_WM_PID", False);
        // Makes sure the server has handled the event selection before a child is started, so that
        // its first map cannot be missed.
        XSync(display_, False);
    }
    ~RootWatch() { XCloseDisplay(display_); }

    // Starts `path` and waits for its first mapped top-level window; seconds from fork to map.
    double start(const std::string& path, const std::string& display, pid_t& pid) {
        while (XPending(display_) > 0) {  // forget what came before
            XEvent e;
            XNextEvent(display_, &e);
        }
        const auto t0 = Steady::now();
        pid = fork();
        if (pid < 0) throw std::runtime_error("fork failed");
        if (pid == 0) {
            setenv("DISPLAY", display.c_str(), 1);
            setenv("QT_QPA_PLATFORM", "xcb", 1);
            unsetenv("WAYLAND_DISPLAY");
            // An instance of its own: a Korvanta already running on this machine would otherwise
            // make this one wait at its notice, and the figures would be of a process that sleeps.
            const std::string instance = "bench-idle-" + std::to_string(getpid());
            setenv("KORVANTA_INSTANCE", instance.c_str(), 1);
            // Keeps the child's output from mixing with the "name value" lines on the shared
            // stdout.
            const int null = open("/dev/null", O_WRONLY);
            if (null >= 0) {
                dup2(null, 1);
                dup2(null, 2);
            }
            execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
            // Reached only if execl fails. _exit leaves without running the exit handlers or
            // flushing the stdio buffers copied from the parent.
            _exit(127);
        }
        const auto deadline = t0 + std::chrono::seconds(20);
        for (;;) {
            // Xlib's own queue has to be emptied before poll(): reading the reply in windowPid()
            // can also bring in events, and the socket would then show nothing to read.
            while (XPending(display_) > 0) {
                XEvent e;
                XNextEvent(display_, &e);
                // The pid check passes over windows of other processes, which matters when the
                // floor starts while the application is still running.
                if (e.type == MapNotify && windowPid(e.xmap.window) == pid)
                    return std::chrono::duration<double>(Steady::now() - t0).count();
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now());
            if (left.count() <= 0) throw std::runtime_error(path + ": no window within 20 s");
            pollfd p{ConnectionNumber(display_), POLLIN, 0};
            // The result is not needed: on an event, a timeout or a signal, the loop checks the
            // queue and the deadline again.
            poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 100)));
        }
    }

private:
    // Returns -1 if the window does not carry exactly one 32-bit CARDINAL. Xlib hands format 32
    // data over as an array of long, even where long has 64 bits, hence the cast.
    long windowPid(Window w) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        long pid = -1;
        if (XGetWindowProperty(display_, w, pidAtom_, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                               &after, &data) == Success && data && count == 1 && format == 32)
            pid = *reinterpret_cast<long*>(data);
        if (data) XFree(data);
        return pid;
    }

    Display* display_ = nullptr;
    Atom pidAtom_ = 0;
};

// Asks with SIGTERM, polls for up to 500 × 10 ms = 5 s, then uses SIGKILL and waits without a
// limit. The child is reaped here, so its pid must not be used afterwards.
int stop(pid_t pid) {
    kill(pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 500; ++i) {
        if (waitpid(pid, &status, WNOHANG) == pid) return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return status;
}

std::string describe(int status) {
    if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return std::string("signal ") + strsignal(WTERMSIG(status));
    return "unknown";
}

// Sorts its own copy, so the caller's order stays. The set must not be empty; with an even count
// it takes the upper middle value, for 6 figures the fourth smallest.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <korvanta> <floor> [seconds] [starts]\n", argv[0]);
        return 2;
    }
    const std::string app = argv[1], floor = argv[2];
    // Text that is not a number reads as 0 and is raised to 1.
    const int seconds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 60;
    const int starts = argc > 4 ? std::max(1, std::atoi(argv[4])) : 5;
    try {
        korvanta::test::XvfbServer xvfb;
        // Declared after the server, so its connection is closed before the server goes.
        RootWatch watch(xvfb.display());

        std::vector<double> appStarts, floorStarts;
        // Taking turns spreads a change in the machine's load over both programs.
        for (int i = 0; i < starts; ++i) {
            pid_t pid = -1;
            appStarts.push_back(watch.start(app, xvfb.display(), pid));
            stop(pid);
            floorStarts.push_back(watch.start(floor, xvfb.display(), pid));
            stop(pid);
        }

        pid_t appPid = -1, floorPid = -1;
        // These starts count too, so the default of 5 gives 6 figures for each program.
        appStarts.push_back(watch.start(app, xvfb.display(), appPid));
        floorStarts.push_back(watch.start(floor, xvfb.display(), floorPid));
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const Sample appA = sample(appPid), floorA = sample(floorPid);
        const auto t0 = Steady::now();
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        const Sample appB = sample(appPid), floorB = sample(floorPid);
        // The measured time is the divisor, since the sleep may overrun the seconds asked for.
        const double elapsed = std::chrono::duration<double>(Steady::now() - t0).count();
        // Has to come before stop(), while both processes still have their memory figures.
        const long long appRss = peakRssKiB(appPid), floorRss = peakRssKiB(floorPid);
        const std::string appExit = describe(stop(appPid)), floorExit = describe(stop(floorPid));

        const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
        auto report = [&](const char* who, const Sample& a, const Sample& b, long long rss,
                          const std::vector<double>& startTimes, const std::string& exit) {
            // 30 ticks at 100 ticks per second over 60 s are 0.3 s of CPU, or 0.500 percent of one
            // core.
            std::printf("idle_%s_cpu_percent %.3f\n", who, 100.0 * static_cast<double>(b.cpuTicks - a.cpuTicks) / tick / elapsed);
            std::printf("idle_%s_cpu_ticks %lld\n", who, b.cpuTicks - a.cpuTicks);
            std::printf("idle_%s_cpu_ns_percent %.3f\n", who, 100.0 * static_cast<double>(b.cpuNs - a.cpuNs) / 1e9 / elapsed);
            std::printf("idle_%s_wakeups_per_s %.1f\n", who, static_cast<double>(b.switches - a.switches) / elapsed);
            std::printf("idle_%s_threads %d\n", who, b.threads);
            std::printf("idle_%s_peak_rss_mib %.1f\n", who, static_cast<double>(rss) / 1024.0);
            std::printf("idle_%s_start_median_s %.3f\n", who, median(startTimes));
            std::printf("idle_%s_start_max_s %.3f\n", who, *std::max_element(startTimes.begin(), startTimes.end()));
            // Relies on the start times still being in the order they were taken.
            std::printf("idle_%s_start_first_s %.3f\n", who, startTimes.front());
            std::printf("idle_%s_exit %s\n", who, exit.c_str());
        };
        std::printf("idle_seconds %.1f\n", elapsed);
        std::printf("idle_clock_ticks_per_s %.0f\n", tick);
        std::printf("idle_starts %zu\n", appStarts.size());
        report("app", appA, appB, appRss, appStarts, appExit);
        report("floor", floorA, floorB, floorRss, floorStarts, floorExit);
        const double appCpu = static_cast<double>(appB.cpuTicks - appA.cpuTicks);
        const double floorCpu = static_cast<double>(floorB.cpuTicks - floorA.cpuTicks);
        // -1 means there is no ratio because the floor used no whole tick; 12 ticks against 4
        // print 3.00.
        std::printf("idle_cpu_ratio %.2f\n", floorCpu > 0 ? appCpu / floorCpu : -1.0);
        const double appNs = static_cast<double>(appB.cpuNs - appA.cpuNs);
        const double floorNs = static_cast<double>(floorB.cpuNs - floorA.cpuNs);
        std::printf("idle_cpu_ns_ratio %.2f\n", floorNs > 0 ? appNs / floorNs : -1.0);
        const double appWake = static_cast<double>(appB.switches - appA.switches) / elapsed;
        const double floorWake = static_cast<double>(floorB.switches - floorA.switches) / elapsed;
        std::printf("idle_wakeups_ratio %.2f\n", floorWake > 0 ? appWake / floorWake : -1.0);
        // The same figures side by side, for a reader.
        auto ratio = [](double a, double b) { return b > 0 ? a / b : -1.0; };
        std::printf("\n%-24s %10s %10s %7s\n", "idle, no wheel", "korvanta", "floor", "ratio");
        std::printf("%-24s %10.3f %10.3f %7.2f\n", "CPU, % of a core (ns)", 100.0 * appNs / 1e9 / elapsed,
                    100.0 * floorNs / 1e9 / elapsed, ratio(appNs, floorNs));
        std::printf("%-24s %10.1f %10.1f %7.2f\n", "wake-ups per second", appWake, floorWake, ratio(appWake, floorWake));
        std::printf("%-24s %10.1f %10.1f %7.2f\n", "peak RSS, MiB", appRss / 1024.0, floorRss / 1024.0,
                    ratio(static_cast<double>(appRss), static_cast<double>(floorRss)));
        std::printf("%-24s %10.3f %10.3f %7.2f\n", "start to window, s", median(appStarts), median(floorStarts),
                    ratio(median(appStarts), median(floorStarts)));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_idle: %s\n", e.what());
        return 1;
    }
}
