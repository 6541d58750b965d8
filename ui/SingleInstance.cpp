#include "ui/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QRegularExpression>
#include <QStandardPaths>

namespace korvanta::ui {

namespace {

QString defaultFolder() {
#ifdef _WIN32
    // Windows' runtime location is the home folder itself; the program's local data is private
    // to the user too and out of sight.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Korvanta");
#else
    // XDG_RUNTIME_DIR, which only the user can enter; Qt makes a private one when it is unset.
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
#endif
}

}  // namespace

SingleInstance::SingleInstance(QString folder, const QString& session) {
    if (folder.isEmpty()) folder = defaultFolder();
    QString name = QStringLiteral("korvanta");
    if (!session.isEmpty()) {
        // A display name such as ":0" or "wayland-1" becomes a plain part of a file name.
        static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._-]"));
        name += QLatin1Char('-') + QString(session).replace(unsafe, QStringLiteral("_"));
    }
    base_ = QDir(folder).filePath(name);
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::currentSession() {
#ifdef _WIN32
    return {};
#else
    // Two Korvantas on two displays of one user (a test's Xvfb beside the desktop) do not meet.
    return QStringLiteral("%1%2").arg(qEnvironmentVariable("WAYLAND_DISPLAY"), qEnvironmentVariable("DISPLAY"));
#endif
}

SingleInstance::Start SingleInstance::claim() {
    const QString folder = QFileInfo(base_).absolutePath();
    QDir().mkpath(folder);
    lock_ = std::make_unique<QLockFile>(base_ + QStringLiteral(".lock"));
    // Held for the whole run: only a lock whose process is gone counts as stale, never an old one.
    lock_->setStaleLockTime(0);
    const QString requests = base_ + QStringLiteral(".request");
    if (lock_->tryLock(0)) return Start::first;
    if (lock_->error() == QLockFile::LockFailedError) {
        lock_.reset();
        QFile file(requests);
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

}  // namespace korvanta::ui
