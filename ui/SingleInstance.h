#pragma once
// One Korvanta at a time. A later start finds the first, asks it to show its window and ends,
// before it has opened the wheel, the keyboard, the settings or even the display.
//
// On Linux keys sent through uinput reach every session of the machine, so the lock is
// machine-wide: a socket of the abstract namespace that the first start binds for as long as it
// runs. The kernel frees it when the process ends (also after a crash or SIGKILL), and tells a
// later start which user holds it: a start of the same user, on whatever display, is a second
// start and connects to ask for the window; a start of another user (`sudo korvanta` beside the
// player's) is refused with a German line. No file is involved, so nothing in a shared folder can
// be swapped for a link.
//
// On Windows one Korvanta per user: a lock file in the user's local data, held for the run, and a
// request file the first watches. A lock left by a process that no longer runs is taken over.
#include <QObject>
#include <QString>

#include <memory>

class QFileSystemWatcher;
class QLockFile;
class QSocketNotifier;

namespace korvanta::ui {

class SingleInstance final : public QObject {
    Q_OBJECT
public:
    enum class Start {
        first,      // this run holds the lock
        second,     // the same user's Korvanta runs and was asked to show its window
        otherUser,  // another user's Korvanta runs (see problem()); this run must not go on
        unguarded   // the lock could not be made (see problem()); this run goes on without it
    };

    // name: the lock's name; every start that uses the same name is one Korvanta.
    explicit SingleInstance(QString name = defaultName());
    ~SingleInstance() override;

    // Needs no application object: decided before the display is opened, so that a second start
    // ends within milliseconds.
    Start claim();
    // For the first: from now on a later start's request emits showRequested. Needs the
    // application object (the watch runs in its event loop).
    void watch();
    // Why the run is refused or unguarded, in German; empty otherwise.
    const QString& problem() const { return problem_; }

    // "korvanta"; KORVANTA_INSTANCE names another lock, for tests that run the program beside a
    // Korvanta of the same machine.
    static QString defaultName();

signals:
    // A later start asked for the window.
    void showRequested();

private:
    QString name_;
    QString problem_;
#ifdef _WIN32
    void readRequests();
    QString base_;  // the folder and the file names' common part
    std::unique_ptr<QLockFile> lock_;
    std::unique_ptr<QFileSystemWatcher> watcher_;
#else
    void acceptRequests();
    int socket_ = -1;  // the bound and listening socket of the first
    std::unique_ptr<QSocketNotifier> notifier_;
#endif
};

}  // namespace korvanta::ui
