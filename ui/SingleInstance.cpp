#include "ui/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QFileSystemWatcher>
#include <QLockFile>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QStandardPaths>

#ifndef _WIN32
#include <pwd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <thread>
#endif

namespace korvanta::ui {

QString SingleInstance::defaultName() {
    const QString name = qEnvironmentVariable("KORVANTA_INSTANCE");
    return name.isEmpty() ? QStringLiteral("korvanta") : name;
}

SingleInstance::SingleInstance(QString name) : name_(std::move(name)) {
    // A plain part of a file or socket name.
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._-]"));
    name_.replace(unsafe, QStringLiteral("_"));
#ifdef _WIN32
    // Windows' runtime location is the home folder itself; the program's local data is private
    // to the user too and out of sight.
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Korvanta");
    base_ = QDir(folder).filePath(name_);
#endif
}

#ifdef _WIN32

SingleInstance::~SingleInstance() = default;

SingleInstance::Start SingleInstance::claim() {
    QDir().mkpath(QFileInfo(base_).absolutePath());
    lock_ = std::make_unique<QLockFile>(base_ + QStringLiteral(".lock"));
    // Held for the whole run: only a lock whose process is gone counts as stale, never an old one.
    lock_->setStaleLockTime(0);
    if (lock_->tryLock(0)) return Start::first;
    if (lock_->error() == QLockFile::LockFailedError) {
        lock_.reset();
        QFile file(base_ + QStringLiteral(".request"));
        if (file.open(QIODevice::WriteOnly | QIODevice::Append)) file.write("show\n");
        return Start::second;
    }
    problem_ = QStringLiteral("Korvanta kann nicht prüfen, ob es schon läuft (%1 lässt sich nicht anlegen).")
                   .arg(QDir::toNativeSeparators(lock_->fileName()));
    lock_.reset();
    return Start::unguarded;
}

void SingleInstance::watch() {
    if (!lock_ || watcher_) return;
    const QString requests = base_ + QStringLiteral(".request");
    watcher_ = std::make_unique<QFileSystemWatcher>();
    connect(watcher_.get(), &QFileSystemWatcher::fileChanged, this, [this] { readRequests(); });
    // Without the request file a later start still ends at the lock; it only cannot ask for the
    // window.
    QFile file(requests);
    if (file.open(QIODevice::ReadWrite) && watcher_->addPath(requests)) readRequests();
}

void SingleInstance::readRequests() {
    const QString requests = base_ + QStringLiteral(".request");
    QFile file(requests);
    if (!file.open(QIODevice::ReadWrite)) return;
    // Emptying the file changes it once more; an empty file asks for nothing.
    if (file.size() == 0) return;
    file.resize(0);
    file.close();
    if (!watcher_->files().contains(requests)) watcher_->addPath(requests);
    emit showRequested();
}

#else

namespace {

// The address "@<name>" in the abstract namespace: a leading NUL, no file.
socklen_t abstractAddress(const QString& name, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = name.toUtf8().left(sizeof address.sun_path - 1);
    std::memcpy(address.sun_path + 1, bytes.constData(), static_cast<std::size_t>(bytes.size()));
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + static_cast<std::size_t>(bytes.size()));
}

// The user of the process at the other end of a connected socket, as the kernel recorded it.
bool peerUser(int fd, uid_t& uid) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return false;
    uid = credentials.uid;
    return true;
}

QString userName(uid_t uid) {
    const passwd* entry = getpwuid(uid);
    return entry && entry->pw_name ? QString::fromLocal8Bit(entry->pw_name) : QString::number(uid);
}

}  // namespace

SingleInstance::~SingleInstance() {
    notifier_.reset();
    if (socket_ >= 0) ::close(socket_);
}

SingleInstance::Start SingleInstance::claim() {
    sockaddr_un address;
    const socklen_t length = abstractAddress(name_, address);
    const auto* raw = reinterpret_cast<const sockaddr*>(&address);
    const auto unguarded = [this](const char* step) {
        problem_ = QStringLiteral("Korvanta kann nicht prüfen, ob es schon läuft (%1: %2).")
                       .arg(QLatin1String(step), QString::fromLocal8Bit(std::strerror(errno)));
        return Start::unguarded;
    };
    // Between the first's bind and its listen a connect is refused: a few more tries.
    for (int attempt = 0; attempt < 50; ++attempt) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) return unguarded("socket");
        if (::bind(fd, raw, length) == 0) {
            if (::listen(fd, 16) != 0) {
                const Start start = unguarded("listen");
                ::close(fd);
                return start;
            }
            socket_ = fd;
            return Start::first;
        }
        if (errno != EADDRINUSE) {
            const Start start = unguarded("bind");
            ::close(fd);
            return start;
        }
        // Held: the connection itself is the request for the window; the kernel names the holder.
        uid_t holder = 0;
        const bool connected = ::connect(fd, raw, length) == 0;
        const bool known = connected && peerUser(fd, holder);
        ::close(fd);
        if (known && holder != ::getuid()) {
            problem_ = QStringLiteral("Korvanta läuft schon für den Benutzer „%1“. Seine Tasten gelten für "
                                      "den ganzen Rechner; beenden Sie es dort, bevor Sie es hier starten.")
                           .arg(userName(holder));
            return Start::otherUser;
        }
        if (known) return Start::second;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return unguarded("connect");
}

void SingleInstance::watch() {
    if (socket_ < 0 || notifier_) return;
    notifier_ = std::make_unique<QSocketNotifier>(socket_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { acceptRequests(); });
    acceptRequests();  // starts that came before the event loop
}

void SingleInstance::acceptRequests() {
    for (;;) {
        const int peer = ::accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0) return;  // EAGAIN: no more for now
        uid_t uid = 0;
        // Anyone may connect to learn who holds the lock; only the user's own starts raise the
        // window.
        const bool own = peerUser(peer, uid) && uid == ::getuid();
        ::close(peer);
        if (own) emit showRequested();
    }
}

#endif

}  // namespace korvanta::ui
