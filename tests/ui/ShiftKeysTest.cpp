// The settings window's key fields, the keys they hand to the shift actions, and the small
// things of the window a player trips over: letters in the COM port field, the Arduino caption.
#include <QCheckBox>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolTip>
#include <QtTest>

#include "platform/Keys.h"
#include "tests/ui/UiRig.h"
#include "ui/QtKeys.h"

using korvanta::test::InputCall;
using korvanta::test::InputOp;
using korvanta::test::UiRig;

class ShiftKeysTest : public QObject {
    Q_OBJECT

    std::unique_ptr<UiRig> rig;

    TForm1& main() { return *rig->form1; }
    TForm2& settings() { return *rig->form2; }

    void showBoth() {
        main().show();
        main().Einstellungen->trigger();
        QApplication::setActiveWindow(&settings());
        QVERIFY(QTest::qWaitForWindowActive(&settings()));
    }
    QKeySequenceEdit* field(bool up) { return up ? settings().Hochschalttaste : settings().Runterschalttaste; }
    QString shown(bool up) { return field(up)->keySequence().toString(); }

private slots:
    // Every key a player may choose shows in the fields as a Qt key that names it back: the one
    // key table reaches the settings window whole.
    void everyChoosableKeyHasAQtKeyThatNamesIt() {
        int choosable = 0;
        for (const korvanta::platform::Key& key : korvanta::platform::keys()) {
            if (!key.choosable) continue;
            ++choosable;
            const auto qt = korvanta::ui::qtKeyOf(key.vk);
            QVERIFY2(qt, key.name);
            QCOMPARE(korvanta::ui::virtualKeyOf(*qt), std::optional<std::uint8_t>(key.vk));
        }
        QVERIFY(choosable > 0);
    }

    // A key that cannot be sent is refused with the list of the keys that can: every choosable
    // key is named in it, by its own name or by a run ("F1–F12") or group it belongs to, and a
    // key that cannot be chosen is named by none.
    void theRefusalNamesEveryChoosableKey() {
        showBoth();
        QTest::mouseClick(settings().CB_user, Qt::LeftButton, {}, QPoint(8, 8));
        field(true)->setFocus();
        QTest::keyClick(field(true), Qt::Key_Pause);
        QVERIFY(QToolTip::isVisible());
        const QString refusal = QToolTip::text();
        const auto all = korvanta::platform::keys();
        auto indexOf = [&](const QString& name) {
            for (std::size_t i = 0; i < all.size(); ++i)
                if (name == QLatin1String(all[i].name)) return static_cast<long>(i);
            return -1L;
        };
        for (std::size_t i = 0; i < all.size(); ++i) {
            const korvanta::platform::Key& key = all[i];
            const QString label = korvanta::ui::choiceLabel(key.vk);
            if (!key.choosable) {
                QVERIFY2(label.isEmpty(), key.name);
                continue;
            }
            QVERIFY2(!label.isEmpty(), key.name);
            QVERIFY2(refusal.contains(label), qPrintable(QStringLiteral("%1: „%2“ not in: %3").arg(key.name, label, refusal)));
            if (const QStringList run = label.split(QChar(0x2013)); run.size() == 2) {
                const long at = static_cast<long>(i);
                QVERIFY2(indexOf(run[0]) >= 0 && indexOf(run[0]) <= at && at <= indexOf(run[1]),
                         qPrintable(QStringLiteral("%1 outside the run %2").arg(key.name, label)));
            }
        }
    }

    void init() {
        rig = std::make_unique<UiRig>();
    }
    void cleanup() {
        QToolTip::hideText();
        rig.reset();
    }

    // One key pressed in a field with "Benutzerdefiniert" ticked: taken, or refused with a reason
    // while the field, the setting and the signal stay as they were.
    void choosing_data() {
        QTest::addColumn<bool>("up");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("shows");   // what the field shows afterwards
        QTest::addColumn<int>("vk");          // the key the shift actions then send
        QTest::addColumn<QString>("reason");  // a part of the refusal; empty when taken
        const int none = Qt::NoModifier, keypad = Qt::KeypadModifier;
        QTest::newRow("F5") << true << int(Qt::Key_F5) << none << "F5" << 0x74 << "";
        QTest::newRow("K") << true << int(Qt::Key_K) << none << "K" << int('K') << "";
        QTest::newRow("9") << false << int(Qt::Key_9) << none << "9" << int('9') << "";
        QTest::newRow("keypad 8") << true << int(Qt::Key_8) << keypad << "Num+8" << 0x68 << "";
        QTest::newRow("keypad +") << false << int(Qt::Key_Plus) << keypad << "Num++" << 0x6B << "";
        QTest::newRow("up arrow") << true << int(Qt::Key_Up) << none << "Up" << 0x26 << "";
        QTest::newRow("page down") << false << int(Qt::Key_PageDown) << none << "PgDown" << 0x22 << "";
        QTest::newRow("space") << true << int(Qt::Key_Space) << none << "Space" << 0x20 << "";
        QTest::newRow("comma") << false << int(Qt::Key_Comma) << none << "," << 0xBC << "";
        QTest::newRow("the key it has") << true << int(Qt::Key_F4) << none << "F4" << 0x73 << "";
        // Korvanta's own shortcuts would shift inside Korvanta whenever it has the focus.
        QTest::newRow("A: step up") << true << int(Qt::Key_A) << none << "F4" << 0x73 << "Gänge › Hochschalten";
        QTest::newRow("Y: step down") << false << int(Qt::Key_Y) << none << "F3" << 0x72 << "Gänge › Runterschalten";
        QTest::newRow("R: reverse") << true << int(Qt::Key_R) << none << "F4" << 0x73 << "Gänge › R";
        QTest::newRow("3: a gear") << true << int(Qt::Key_3) << none << "F4" << 0x73 << "Gänge › 3";
        QTest::newRow("keypad 3 runs it too") << false << int(Qt::Key_3) << keypad << "F3" << 0x72 << "Gänge › 3";
        QTest::newRow("the other field's key") << true << int(Qt::Key_F3) << none << "F4" << 0x73 << "verschiedene Tasten";
        QTest::newRow("Ctrl+F5") << true << int(Qt::Key_F5) << int(Qt::ControlModifier) << "F4" << 0x73 << "ohne Strg";
        QTest::newRow("Shift+K") << true << int(Qt::Key_K) << int(Qt::ShiftModifier) << "F4" << 0x73 << "ohne Strg";
        QTest::newRow("Alt alone") << false << int(Qt::Key_Alt) << none << "F3" << 0x72 << "ohne Strg";
        QTest::newRow("Pause") << true << int(Qt::Key_Pause) << none << "F4" << 0x73 << "kann nicht gesendet werden";
        QTest::newRow("F13") << true << int(Qt::Key_F13) << none << "F4" << 0x73 << "kann nicht gesendet werden";
        QTest::newRow("minus") << false << int(Qt::Key_Minus) << none << "F3" << 0x72 << "kann nicht gesendet werden";
        QTest::newRow("keypad Enter") << true << int(Qt::Key_Enter) << keypad << "F4" << 0x73 << "kann nicht gesendet werden";
    }
    void choosing() {
        QFETCH(bool, up);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, shows);
        QFETCH(int, vk);
        QFETCH(QString, reason);
        showBoth();
        QTest::mouseClick(settings().CB_user, Qt::LeftButton, {}, QPoint(8, 8));
        QVERIFY(field(up)->isEnabled());
        field(up)->setFocus();
        QSignalSpy changed(&settings(), &TForm2::shiftKeysChanged);
        const std::uint8_t other = up ? settings().DownKey() : settings().UpKey();
        const QString before = shown(up);

        QTest::keyClick(field(up), Qt::Key(key), Qt::KeyboardModifiers(modifiers));

        QCOMPARE(shown(up), shows);
        QCOMPARE(int(up ? settings().UpKey() : settings().DownKey()), vk);
        QCOMPARE(up ? settings().DownKey() : settings().UpKey(), other);
        QCOMPARE(rig->state().akt_Gang, std::string("N"));  // no shortcut ran
        QVERIFY(rig->noKeyEvents());
        if (reason.isEmpty()) {
            QCOMPARE(changed.count(), shows == before ? 0 : 1);
            QVERIFY(!QToolTip::isVisible());
        } else {
            QCOMPARE(changed.count(), 0);
            QVERIFY(QToolTip::isVisible());
            QVERIFY2(QToolTip::text().contains(reason), qPrintable(QToolTip::text()));
        }
    }

    // A key the active layout has no key for (the input seam maps it to no scan code) is refused;
    // a key taken lets go at once of whatever an earlier shift still holds down.
    void layoutAndHeldKeys() {
        showBoth();
        QTest::mouseClick(settings().CB_user, Qt::LeftButton, {}, QPoint(8, 8));
        rig->input.scanCodes['Q'] = 0;
        QSignalSpy changed(&settings(), &TForm2::shiftKeysChanged);
        QTest::keyClick(settings().Hochschalttaste, Qt::Key_Q);
        QCOMPARE(int(settings().UpKey()), 0x73);
        QVERIFY2(QToolTip::text().contains(QStringLiteral("aktiven Tastaturbelegung")), qPrintable(QToolTip::text()));
        QCOMPARE(rig->input.heldKeysReleased, 0);
        QTest::keyClick(settings().Hochschalttaste, Qt::Key_K);
        QCOMPARE(int(settings().UpKey()), int('K'));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(rig->input.heldKeysReleased, 1);
        // Stored keys the layout lacks are not taken either.
        settings().setShiftKeys('Q', 'L');
        QCOMPARE(int(settings().UpKey()), int('K'));
    }

    // The tick unlocks the fields; unticking returns to F4 and F3 (told once, so that it is
    // stored) and locks them again.
    void uncheckingReturnsToF4AndF3() {
        showBoth();
        QVERIFY(!settings().Hochschalttaste->isEnabled() && !settings().Runterschalttaste->isEnabled());
        settings().CB_user->setChecked(true);
        QVERIFY(settings().Hochschalttaste->isEnabled() && settings().Runterschalttaste->isEnabled());
        QTest::keyClick(settings().Hochschalttaste, Qt::Key_K);
        QTest::keyClick(settings().Runterschalttaste, Qt::Key_L);
        QCOMPARE(int(settings().UpKey()), int('K'));
        QSignalSpy changed(&settings(), &TForm2::shiftKeysChanged);
        QTest::mouseClick(settings().CB_user, Qt::LeftButton, {}, QPoint(8, 8));
        QVERIFY(!settings().CB_user->isChecked());
        QVERIFY(!settings().Hochschalttaste->isEnabled() && !settings().Runterschalttaste->isEnabled());
        QCOMPARE(int(settings().UpKey()), 0x73);
        QCOMPARE(int(settings().DownKey()), 0x72);
        QCOMPARE(shown(true) + ' ' + shown(false), QStringLiteral("F4 F3"));
        QCOMPARE(changed.count(), 1);
        // Unticked again with F4 and F3: nothing changed, nothing to tell.
        settings().CB_user->setChecked(true);
        settings().CB_user->setChecked(false);
        QCOMPARE(changed.count(), 1);
        // The methods' ticks are not touched by it.
        QVERIFY(settings().DirectXInput() && settings().PostKeyEx32() && settings().Keybd() && settings().PostMessage());
        // A disabled field takes no key.
        QTest::keyClick(settings().Hochschalttaste, Qt::Key_M);
        QCOMPARE(int(settings().UpKey()), 0x73);
    }

    // A shift made by the lever goes out with the keys of the fields, through every method.
    void theShiftActionsSendTheChosenKeys() {
        showBoth();
        settings().CB_user->setChecked(true);
        QTest::keyClick(settings().Hochschalttaste, Qt::Key_K);
        QTest::keyClick(settings().Runterschalttaste, Qt::Key_L);
        rig->input.scanCodes['K'] = 0x25;
        rig->input.scanCodes['L'] = 0x26;
        QApplication::setActiveWindow(&main());
        QTest::keyClick(&main(), '1');  // N → 1: up
        QTest::keyClick(&main(), 'N');  // 1 → N: down
        std::vector<std::pair<unsigned, unsigned>> presses;  // (vk, scan) of every key press
        for (const InputCall& c : rig->input.calls())
            if (c.op == InputOp::keybd_event && !(c.flags & korvanta::platform::KEYEVENTF_KEYUP))
                presses.emplace_back(c.vk, c.scan);
        const std::vector<std::pair<unsigned, unsigned>> expected{
            {0, 0x25}, {'K', 0x25}, {'K', 0x25}, {0, 0x26}, {'L', 0x26}, {'L', 0x26}};
        QCOMPARE(presses, expected);
        for (const InputCall& c : rig->input.calls())
            if (c.op == InputOp::keybd_event || c.op == InputOp::SendMessageW)
                QVERIFY(c.vk != 0x73 && c.vk != 0x72 && c.wParam != 0x73 && c.wParam != 0x72);
    }

    // Keys restored from an earlier run show and apply without counting as the player's change;
    // a pair the player could not have chosen is ignored.
    void restoredKeys_data() {
        QTest::addColumn<int>("up");
        QTest::addColumn<int>("down");
        QTest::addColumn<QString>("shows");  // up, down
        QTest::newRow("K and L") << int('K') << int('L') << "K L";
        QTest::newRow("arrows") << 0x26 << 0x28 << "Up Down";
        QTest::newRow("both the same") << int('K') << int('K') << "F4 F3";
        QTest::newRow("a key that cannot be sent") << 0x13 << int('L') << "F4 F3";
        QTest::newRow("no key") << 0 << int('L') << "F4 F3";
        QTest::newRow("F4 and F3 themselves") << 0x73 << 0x72 << "F4 F3";
        QTest::newRow("a shortcut of Korvanta") << int('A') << int('L') << "F4 F3";
    }
    void restoredKeys() {
        QFETCH(int, up);
        QFETCH(int, down);
        QFETCH(QString, shows);
        QSignalSpy changed(&settings(), &TForm2::shiftKeysChanged);
        settings().setShiftKeys(std::uint8_t(up), std::uint8_t(down));
        QCOMPARE(shown(true) + ' ' + shown(false), shows);
        const bool applied = shows != QStringLiteral("F4 F3");
        QCOMPARE(int(settings().UpKey()), applied ? up : 0x73);
        QCOMPARE(int(settings().DownKey()), applied ? down : 0x72);
        QCOMPARE(changed.count(), 0);
        // "Benutzerdefiniert" shows what applies: ticked for keys other than F4 and F3.
        QCOMPARE(settings().CB_user->isChecked(), applied);
        QCOMPARE(settings().Hochschalttaste->isEnabled(), applied);
        // The methods keep their defaults, unlocked only with the tick.
        QVERIFY(settings().DirectXInput() && settings().PostKeyEx32() && settings().Keybd() && settings().PostMessage());
        QCOMPARE(settings().CB_dinput->isEnabled(), applied);
    }

    // With the COM port field focused, the letters of Korvanta's shortcuts shift as everywhere
    // else; digits still go into the field.
    void comPortFieldLeavesOtherKeysToTheShortcuts() {
        showBoth();
        settings().COMPortEdit->setFocus();
        QTest::keyClick(settings().COMPortEdit, 'r');
        QCOMPARE(rig->state().akt_Gang, std::string("R"));
        QTest::keyClick(settings().COMPortEdit, 'a');
        QCOMPARE(rig->state().akt_Gang, std::string("N"));
        QCOMPARE(rig->ups(), 1);
        QTest::keyClick(settings().COMPortEdit, 'y');
        QCOMPARE(rig->state().akt_Gang, std::string("R"));
        QCOMPARE(rig->downs(), 2);
        QTest::keyClick(settings().COMPortEdit, 'x');  // no shortcut: refused by the field
        QTest::keyClick(settings().COMPortEdit, '5');
        QCOMPARE(settings().COMPortEdit->text(), QStringLiteral("15"));
        QCOMPARE(rig->state().akt_Gang, std::string("R"));  // the digit stayed in the field
        QTest::keyClick(settings().COMPortEdit, Qt::Key_Backspace);
        QCOMPARE(settings().COMPortEdit->text(), QStringLiteral("1"));
        QCOMPARE(settings().focusWidget(), settings().COMPortEdit);
    }

    // After the Arduino choice the whole caption shows: the box keeps its place and width
    // ("Benutzerdefiniert" sits right of it) and takes a second line above "Tastenbelegung ändern:".
    void arduinoCaptionFits() {
        showBoth();
        QTest::mouseClick(settings().CB_Arduino, Qt::LeftButton, {}, QPoint(8, 8));
        QCheckBox* box = settings().CB_Arduino;
        QCOMPARE(box->text(), QStringLiteral("Arduino (zum entfernen neustarten)"));
        QCOMPARE(box->geometry().topLeft(), QPoint(20, 232));
        QCOMPARE(box->width(), 174);
        QVERIFY(box->geometry().right() < settings().CB_user->geometry().left());
        QVERIFY(box->geometry().bottom() < settings().Label5->geometry().top());
        // Every word of the caption on a line inside the box, none cut.
        QStyleOptionButton opt;
        opt.initFrom(box);
        const int textLeft = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &opt, box).left();
        const QRect room(textLeft, 0, box->width() - textLeft, 10000);
        const QRect needed = box->fontMetrics().boundingRect(room, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, box->text());
        QVERIFY2(needed.width() <= room.width(), qPrintable(QString::number(needed.width())));
        QVERIFY2(needed.height() <= box->height(), qPrintable(QStringLiteral("%1 > %2").arg(needed.height()).arg(box->height())));
    }
};

QTEST_MAIN(ShiftKeysTest)
#include "ShiftKeysTest.moc"
