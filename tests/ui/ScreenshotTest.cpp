// Both windows on a real X server (a private Xvfb): screenshots for a person to look at, and the
// main window's client area as the X server shows it.
#include <QMenuBar>
#include <QScreen>
#include <QLabel>
#include <QtTest>

#include <cstdlib>

#include "tests/support/x11/XvfbServer.h"
#include "tests/ui/UiRig.h"

class ScreenshotTest : public QObject {
    Q_OBJECT

    std::unique_ptr<korvanta::test::UiRig> rig;

    static QImage grab(QWidget& window) {
        return window.screen()->grabWindow(window.winId()).toImage();
    }
    static void save(const QImage& image, const char* name) {
        const QDir dir(QStringLiteral(KORVANTA_SCREENSHOT_DIR));
        QVERIFY(dir.mkpath(QStringLiteral(".")));
        QVERIFY(image.save(dir.filePath(QString::fromLatin1(name))));
    }

private slots:
    void init() {
        QApplication::setApplicationDisplayName(korvanta::ui::kApplicationTitle);
        rig = std::make_unique<korvanta::test::UiRig>();
    }
    void cleanup() { rig.reset(); }

    void mainWindow() {
        TForm1& w = *rig->form1;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCoreApplication::processEvents();
        const QImage shot = grab(w);
        save(shot, "main.png");
        const int menu = w.menuBar()->height();
        QCOMPARE(shot.size(), QSize(249, menu + 355));
        // The client area below the menu: dark to its last row and column.
        QCOMPARE(QColor(shot.pixel(248, menu + 354)), QColor(10, 10, 10));
        QCOMPARE(QColor(shot.pixel(0, menu + 354)), QColor(10, 10, 10));
        QCOMPARE(w.centralWidget()->mapTo(&w, QPoint(0, 0)), QPoint(0, menu));
        // The knob at N is a white ball in the middle of its picture.
        const QPoint knob = w.kn_n->geometry().center() + QPoint(0, menu);
        QVERIFY(QColor(shot.pixel(knob)).lightness() > 200);
    }

    void mainWindowInGear() {
        TForm1& w = *rig->form1;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        rig->lever.engage(korvanta::Gear::G3);
        rig->time.advance(10);  // from N to 3 is a jump: no shift
        rig->lever.engage(korvanta::Gear::G4);
        rig->time.advance(10);
        QCoreApplication::processEvents();
        const QImage shot = grab(w);
        save(shot, "main-gear4.png");
        const int menu = w.menuBar()->height();
        QVERIFY(QColor(shot.pixel(w.kn_4->geometry().center() + QPoint(0, menu))).lightness() > 200);
        QVERIFY(QColor(shot.pixel(w.kn_n->geometry().center() + QPoint(0, menu))).lightness() < 50);
    }

    void settingsWindow() {
        rig->form1->show();
        rig->form1->Einstellungen->trigger();
        TForm2& w = *rig->form2;
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCoreApplication::processEvents();
        const QImage shot = grab(w);
        save(shot, "settings.png");
        QCOMPARE(shot.size(), QSize(350, 443));
        QCOMPARE(QColor(shot.pixel(300, 10)), QColor(Qt::white));   // header band
        QCOMPARE(QColor(shot.pixel(10, 430)), QColor(Qt::white));   // footer band
    }
};

int main(int argc, char* argv[]) {
    korvanta::test::XvfbServer xvfb;
    if (setenv("DISPLAY", xvfb.display().c_str(), 1) != 0 || setenv("QT_QPA_PLATFORM", "xcb", 1) != 0)
        return 2;
    QApplication app(argc, argv);
    ScreenshotTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ScreenshotTest.moc"
