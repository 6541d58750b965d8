// The floor for the idle cost: a Qt 6 window of the main window's size with the two timers that
// run from start-up (10 ms and 20 ms, precise) and handlers that do nothing.
#include <QApplication>
#include <QTimer>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Idle floor"));
    window.setFixedSize(249, 355);
    window.move(300, 0);
    long ticks = 0;
    QTimer poll, watch;
    for (auto [timer, ms] : {std::pair{&poll, 10}, std::pair{&watch, 20}}) {
        timer->setTimerType(Qt::PreciseTimer);
        timer->setInterval(ms);
        QObject::connect(timer, &QTimer::timeout, [&ticks] { ++ticks; });
        timer->start();
    }
    window.show();
    return QApplication::exec();
}
