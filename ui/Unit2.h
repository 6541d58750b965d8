#pragma once
// TForm2, the settings window "Einstellungen": the emission methods and the Arduino's COM port.
// Its controls are the EmulationSettings the shift actions read at every shift.
#include <QWidget>

#include <cstdint>
#include <functional>

#include "output/EmulationSettings.h"

class QCheckBox;
class QKeyEvent;
class QFrame;
class QKeySequenceEdit;
class QLabel;
class QLineEdit;
class QPushButton;

class TForm2 final : public QWidget, public korvanta::EmulationSettings {
    Q_OBJECT
public:
    // disableFunctionTest: run when the Arduino is chosen; disables the main window's test
    // timer and its "Funktionstest" menu item.
    explicit TForm2(std::function<void()> disableFunctionTest, QWidget* parent = nullptr);

    // The main menu's "Einstellungen": shows the window; when it is visible nothing happens.
    void Show();

    // EmulationSettings, read from the controls at every call.
    bool Arduino() const override;
    bool DirectXInput() const override;
    bool PostKeyEx32() const override;
    bool Keybd() const override;
    bool PostMessage() const override;
    std::string COMPort() const override;
    // The virtual keys of Hochschalttaste and Runterschalttaste. Unticking "Benutzerdefiniert"
    // returns them to F4 and F3 (a shiftKeysChanged when they were others).
    std::uint8_t UpKey() const override;
    std::uint8_t DownKey() const override;

    // Shows and applies keys restored from an earlier run, ticking "Benutzerdefiniert" when they
    // are not F4 and F3; emits no shiftKeysChanged. A pair the player could not have chosen (a key
    // that cannot be sent, or both the same) is ignored.
    void setShiftKeys(std::uint8_t up, std::uint8_t down);

    // Whether the active keyboard layout has a key that types `vk` (the input seam's
    // MapVirtualKeyW answers non-zero); a key it has not is refused. Unset: every key is typed.
    void setLayoutCheck(std::function<bool(std::uint8_t vk)> typesOnLayout);

    // Why `vk` cannot be the key of `field` (one of the two hot-key fields), in German; empty when
    // it can.
    QString shiftKeyRefusal(const QKeySequenceEdit* field, std::uint8_t vk) const;

    QFrame* Shape1;
    QLabel* Label1;
    QLabel* Label2;
    QCheckBox* CB_dinput;
    QCheckBox* CB_PostKey;
    QCheckBox* CB_Keybd;
    QCheckBox* CB_PostMessage;
    QCheckBox* CB_Arduino;
    QLabel* Label3;
    QLabel* Label4;
    QCheckBox* CB_user;
    QLabel* Label5;
    QLabel* Label6;
    QKeySequenceEdit* Hochschalttaste;
    QLabel* Label7;
    QKeySequenceEdit* Runterschalttaste;
    QLabel* Label8;
    QLabel* Label9;
    QLabel* Label10;
    QLabel* Label11;
    QLineEdit* COMPortEdit;  // object name "COMPort"
    QFrame* Shape2;
    QPushButton* Button1;

signals:
    // The player chose another key in Hochschalttaste or Runterschalttaste.
    void shiftKeysChanged();
    // A key method was ticked off.
    void methodsChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CB_userClick();
    void chooseShiftKey(QKeySequenceEdit* field, const QKeyEvent& key);
    void CB_ArduinoClick();
    void Button1Click();

    std::function<void()> disableFunctionTest_;
    std::function<bool(std::uint8_t)> typesOnLayout_;
    std::uint8_t upKey_ = korvanta::platform::VK_F4;
    std::uint8_t downKey_ = korvanta::platform::VK_F3;
};
