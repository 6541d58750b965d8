#pragma once
// One Korvanta per user session. The first start holds a lock file in the user's runtime folder
// for as long as it runs; a later start finds it held, asks the first to show its window (by
// writing a line into a request file the first watches) and ends, before it has opened the
// wheel, the keyboard, the settings or even the display. A lock left by a process that no longer runs (a crash,
// SIGKILL) is taken over. Only QtCore: the same on Linux and Windows.
#include <QFileSystemWatcher>
#include <QObject>
#include <QString>

#include <memory>

class QLockFile;

namespace korvanta::ui {

class SingleInstance final : public QObject {
    Q_OBJECT
public:
    enum class Start {
        first,     // this run holds the lock
        second,    // another Korvanta of this session runs and was asked to show its window
        unguarded  // the lock could not be made (see problem()); this run goes on without it
    };

    // folder: where the lock and the request file live; empty: the user's runtime folder.
    // session: what tells sessions of one user apart (the display); becomes part of the names.
    SingleInstance(QString folder, const QString& session);
    ~SingleInstance() override;

    // Needs no application object: decided before the display is opened, so that a second start
    // ends within milliseconds.
    Start claim();
    // For the first: from now on a later start's request emits showRequested. Needs the
    // application object (the watch runs in its event loop).
    void watch();
    // Why the lock could not be made, in German; empty otherwise.
    const QString& problem() const { return problem_; }

    // The session of this process: its X or Wayland display on Linux, empty on Windows.
    static QString currentSession();

signals:
    // A later start asked for the window.
    void showRequested();

private:
    void readRequests();

    QString base_;  // the folder and the file names' common part
    QString problem_;
    std::unique_ptr<QLockFile> lock_;
    std::unique_ptr<QFileSystemWatcher> watcher_;
};

}  // namespace korvanta::ui
