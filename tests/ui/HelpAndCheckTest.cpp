// The guide's text as the window "Hilfe" shows it, and the window "Prüfen" over the engine with
// a fake controller and the real main window (offscreen; the same windows at a real X server are in
// tests/e2e/CheckWindowAtXTest.cpp).
#include <QLabel>
#include <QtTest>

#include <array>

#include "core/Controller.h"
#include "tests/ui/UiRig.h"
#include "ui/CheckWindow.h"
#include "ui/HelpWindow.h"

namespace {

// A controller whose buttons, count and presence the test sets.
class FakeController final : public korvanta::Controller {
public:
    std::array<bool, korvanta::kMaxButton + 1> held{};
    int count = 16;
    bool plugged = true;
    bool Button(int n) override { return plugged && n >= 1 && n <= count && held[n]; }
    int buttonCount() const override { return count; }
    bool attached() override { return plugged; }
};

}  // namespace

class HelpAndCheckTest : public QObject {
    Q_OBJECT

    std::unique_ptr<korvanta::test::UiRig> rig;

    // Waits for the window's next looks at the controller.
    static bool shows(QLabel* label, const QString& text) {
        return QTest::qWaitFor([&] { return label->text() == text; }, 1000);
    }

private slots:
    void init() { rig = std::make_unique<korvanta::test::UiRig>(); }
    void cleanup() { rig.reset(); }

    void guideHtml_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("html");
        QTest::newRow("paragraph lines joined") << "Eine Zeile\nund die zweite.\n" << "<p>Eine Zeile und die zweite.</p>";
        QTest::newRow("underlined heading") << "Erste Schritte\n--------------\n\nText." << "<h3>Erste Schritte</h3><p>Text.</p>";
        QTest::newRow("numbered items, indented lines continue them")
            << "1. Eins\n   weiter\n2. Zwei" << "<ol><li>Eins weiter</li><li>Zwei</li></ol>";
        QTest::newRow("a number inside an item is no new item")
            << "1. Alle\n   2 Sekunden" << "<ol><li>Alle 2 Sekunden</li></ol>";
        QTest::newRow("dashes") << "- \"A\": eins\n- B" << "<ul><li>&quot;A&quot;: eins</li><li>B</li></ul>";
        QTest::newRow("markup is text") << "<b>x</b> & y" << "<p>&lt;b&gt;x&lt;/b&gt; &amp; y</p>";
        QTest::newRow("a command")
            << "Befehl:\n\n    sudo a && b\n" << "<p>Befehl:</p><p><code>sudo a &amp;&amp; b</code></p>";
    }
    void guideHtml() {
        QFETCH(QString, text);
        QFETCH(QString, html);
        QCOMPARE(korvanta::ui::guideHtml(text), html);
    }

    // Every paragraph of the built-in guide reaches the window; none is lost to the parser.
    void theWholeGuideIsShown() {
        const QString guide = korvanta::ui::guideText();
        QVERIFY(guide.contains("Erste Schritte"));
        korvanta::ui::HelpWindow window(QStringLiteral("/home/x/.config/Korvanta/Korvanta.conf"));
        const QString shown = window.Anleitung->text();
        QVERIFY(guide.contains(korvanta::ui::kSettingsPlace));
        QVERIFY(!shown.contains(korvanta::ui::kSettingsPlace));
        const QString withPlace = QString(guide).replace(korvanta::ui::kSettingsPlace, "/home/x/.config/Korvanta/Korvanta.conf");
        for (QString line : withPlace.split('\n', Qt::SkipEmptyParts)) {
            line = line.trimmed();
            if (line.startsWith('-') && line.count('-') == line.size()) continue;  // an underline
            static const QRegularExpression marker(QStringLiteral("^(\\d+\\.|-) "));
            line.remove(marker);
            QVERIFY2(shown.contains(line.toHtmlEscaped()), qPrintable(line));
        }
        QVERIFY(shown.contains("/home/x/.config/Korvanta/Korvanta.conf"));
    }

    void buttonsDownAndTheGearTheyMean() {
        korvanta::GearButtons learned;
        learned.button = {3, 4, 5, 6, 7, 8, 2};  // a shifter of its own: R on 2, 1 … 6 on 3 … 8
        auto owned = std::make_unique<FakeController>();
        FakeController& c = *owned;
        rig->engine->useController(std::move(owned), learned);
        korvanta::ui::CheckWindow window(*rig->engine);
        window.show();
        QVERIFY(shows(window.Tasten, "Gedrückte Tasten: keine"));
        QCOMPARE(window.Gang->text(), QStringLiteral("Gang: N (keine Gangtaste gedrückt)"));
        c.held[5] = true;   // gear 3
        c.held[16] = true;  // some other button
        QVERIFY(shows(window.Tasten, "Gedrückte Tasten: 5, 16"));
        QCOMPARE(window.Gang->text(), QStringLiteral("Gang: 3"));
        c.held[5] = false;
        c.held[2] = true;
        QVERIFY(shows(window.Gang, "Gang: R"));
        // Buttons 9 … 15 are not the gears of this shifter.
        c.held.fill(false);
        c.held[9] = true;
        QVERIFY(shows(window.Tasten, "Gedrückte Tasten: 9"));
        QCOMPARE(window.Gang->text(), QStringLiteral("Gang: N (keine Gangtaste gedrückt)"));
        c.plugged = false;
        QVERIFY(shows(window.Tasten, "Kein Controller verbunden."));
        // Another controller chosen while the window is open is followed.
        auto other = std::make_unique<FakeController>();
        other->held[1] = true;
        rig->engine->useController(std::move(other), learned);
        QVERIFY(shows(window.Tasten, "Gedrückte Tasten: 1"));
        rig->engine->useController(nullptr, learned);
        QVERIFY(shows(window.Tasten, "Kein Controller verbunden."));
    }

    // The keys that arrive in the field, in order; Korvanta's one-key shortcuts typed into it
    // neither shift nor select a gear.
    void theFieldShowsEveryKeyAndTakesTheShortcuts() {
        TForm1& main = *rig->form1;
        main.show();
        korvanta::ui::showCheckWindow(main, *rig->engine);
        auto* window = main.findChild<korvanta::ui::CheckWindow*>();
        QVERIFY(window && window->isVisible());
        QVERIFY(QTest::qWaitForWindowActive(window));
        QCOMPARE(QApplication::focusWidget(), window->Tastenfeld);
        for (Qt::Key key : {Qt::Key_F4, Qt::Key_F3, Qt::Key_A, Qt::Key_3, Qt::Key_K})
            QTest::keyClick(window->Tastenfeld, key);
        QCOMPARE(window->Tastenfeld->text(), QStringLiteral("F4 F3 A 3 K"));
        QCOMPARE(rig->state().akt_Gang, "N");
        QCOMPARE(rig->ups(), 0);
        // A second call brings the same window back.
        window->close();
        korvanta::ui::showCheckWindow(main, *rig->engine);
        QCOMPARE(main.findChildren<korvanta::ui::CheckWindow*>().size(), 1);
        QVERIFY(window->isVisible());
    }
};

QTEST_MAIN(HelpAndCheckTest)
#include "HelpAndCheckTest.moc"
