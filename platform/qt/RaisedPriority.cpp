#include "platform/qt/RaisedPriority.h"

#include <algorithm>

#ifdef _WIN32
#include <windows.h>
#elif defined(__linux__)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#ifdef KORVANTA_HAVE_QTDBUS
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#endif
#endif

namespace korvanta::platform {

#ifdef _WIN32

RaisedPriority raisePriority() {
    if (SetPriorityClass(GetCurrentProcess(), ABOVE_NORMAL_PRIORITY_CLASS))
        return {true, "ABOVE_NORMAL_PRIORITY_CLASS"};
    return {false, "SetPriorityClass: " + std::to_string(GetLastError())};
}

#elif defined(__linux__)

namespace {

// The lowest nice level RLIMIT_NICE lets this user set: 20 - the limit's soft value.
int lowestAllowedNice() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NICE, &limit) != 0) return 20;
    if (limit.rlim_cur == RLIM_INFINITY) return -20;
    return 20 - static_cast<int>(limit.rlim_cur);
}

#ifdef KORVANTA_HAVE_QTDBUS
// rtkit, the desktop's priority broker, raises a thread of a normal user's process to a nice
// level it allows (its MinNiceLevel, -15 by default).
bool askRtkit(pid_t tid, int nice, std::string& why) {
    QDBusInterface rtkit(QStringLiteral("org.freedesktop.RealtimeKit1"), QStringLiteral("/org/freedesktop/RealtimeKit1"),
                         QStringLiteral("org.freedesktop.RealtimeKit1"), QDBusConnection::systemBus());
    if (!rtkit.isValid()) {
        why = "rtkit nicht erreichbar";
        return false;
    }
    const QDBusReply<void> reply = rtkit.call(QStringLiteral("MakeThreadHighPriority"),
                                              static_cast<qulonglong>(tid), static_cast<int>(nice));
    if (reply.isValid()) return true;
    why = "rtkit: " + reply.error().message().toStdString();
    return false;
}
#endif

}  // namespace

RaisedPriority raisePriority() {
    const auto tid = static_cast<pid_t>(syscall(SYS_gettid));
    errno = 0;
    const int now = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
    if (errno == 0 && now <= kRaisedNice) return {true, "nice " + std::to_string(now)};
    // The raised level itself (a privileged user), else as far as RLIMIT_NICE lets this user go.
    std::string why = "RLIMIT_NICE allows no raise";
    for (const int nice : {kRaisedNice, std::max(kRaisedNice, lowestAllowedNice())}) {
        if (nice >= now) continue;
        if (setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice) == 0) return {true, "nice " + std::to_string(nice)};
        why = std::string("setpriority: ") + std::strerror(errno);
    }
#ifdef KORVANTA_HAVE_QTDBUS
    std::string rtkitWhy;
    if (askRtkit(tid, kRaisedNice, rtkitWhy)) return {true, "rtkit nice " + std::to_string(kRaisedNice)};
    why += "; " + rtkitWhy;
#endif
    return {false, why};
}

#else

RaisedPriority raisePriority() { return {false, "not on this system"}; }

#endif

}  // namespace korvanta::platform
