// The floor for the idle cost: a Qt 6 window of the main window's size with the timers that run
// from start-up as the program runs them: the 10 ms poll (precise), whose every second tick
// also runs the 20 ms watch, and handlers that do nothing.
#include <QApplication>
#include <QTimer>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Idle floor"));
    window.setFixedSize(249, 355);
    window.move(300, 0);
    long pollTicks = 0, watchTicks = 0;
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (++pollTicks % 2 == 0) ++watchTicks;
    });
    poll.start();
    window.show();
    return QApplication::exec();
}
