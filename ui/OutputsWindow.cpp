#include "ui/OutputsWindow.h"

#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "engine/Engine.h"
#include "ui/ErrorBox.h"
#include "ui/Unit2.h"
#include "ui/WindowPlacement.h"

namespace {

QLabel* explanation(QWidget* parent, const char* name, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(true);
    label->setIndent(20);  // under the box's caption, not under its square
    return label;
}

}  // namespace

OutputsWindow::OutputsWindow(korvanta::Engine& engine, TForm2& settings, QWidget* parent)
    : QWidget(parent, Qt::Window), engine_(engine), settings_(settings) {
    setObjectName(QStringLiteral("Form4"));
    setWindowTitle(QStringLiteral("Weitere Ausgaben"));
    auto* layout = new QVBoxLayout(this);

    CB_Controller = new QCheckBox(QStringLiteral("Controller-Tasten"), this);
    CB_Controller->setObjectName(QStringLiteral("CB_Controller"));
    ControllerText = explanation(
        this, "ControllerText",
        QStringLiteral("Jede Schaltung drückt zusätzlich eine Taste des „Korvanta virtual controller“ "
                       "(hoch: Taste 1, runter: Taste 2). Für Spiele, die bei einem Tastendruck auf "
                       "Tastatur umschalten: im Spiel diese Controller-Tasten belegen."));
    ControllerStatus = explanation(this, "ControllerStatus", {});
    CB_ArduinoController = new QCheckBox(QStringLiteral("Arduino als Controller"), this);
    CB_ArduinoController->setObjectName(QStringLiteral("CB_ArduinoController"));
    ArduinoControllerText = explanation(
        this, "ArduinoControllerText",
        QStringLiteral("Der Arduino drückt statt F4 und F3 seine Controller-Tasten 1 und 2. Für Spiele, "
                       "die eingespeiste Tasten verwerfen oder auf Tastatur umschalten. Nur mit "
                       "„Arduino micro / Leonardo“ in den Einstellungen."));
    CB_Loslassen = new QCheckBox(QStringLiteral("Taste nach jeder Schaltung loslassen"), this);
    CB_Loslassen->setObjectName(QStringLiteral("CB_Loslassen"));
    LoslassenText = explanation(
        this, "LoslassenText",
        QStringLiteral("Lässt die Taste, die „DirectX Input“ oder „Pascal Keybd Event“ allein bis zur "
                       "nächsten Schaltung gedrückt hielten, nach dem kürzesten Druck los. Für Spiele, "
                       "die beim Loslassen schalten; die übrigen Methoden lassen selbst los."));
    Schliessen = new QPushButton(QStringLiteral("OK"), this);
    Schliessen->setObjectName(QStringLiteral("Schliessen"));

    for (QWidget* w : {static_cast<QWidget*>(CB_Controller), static_cast<QWidget*>(ControllerText),
                       static_cast<QWidget*>(ControllerStatus), static_cast<QWidget*>(CB_ArduinoController),
                       static_cast<QWidget*>(ArduinoControllerText), static_cast<QWidget*>(CB_Loslassen),
                       static_cast<QWidget*>(LoslassenText)})
        layout->addWidget(w);
    layout->addWidget(Schliessen, 0, Qt::AlignRight);
    setFixedWidth(380);

    if (!engine_.canMakeController()) {
        CB_Controller->setEnabled(false);
        ControllerStatus->setText(QStringLiteral("Nur unter Linux. Unter Windows leistet „Arduino als Controller“ "
                                                 "dasselbe ohne Treiber."));
    }
    // Greyed while the Arduino is not chosen: the bytes go nowhere else.
    CB_ArduinoController->setEnabled(settings_.Arduino());
    connect(settings_.CB_Arduino, &QCheckBox::toggled, CB_ArduinoController, &QWidget::setEnabled);

    connect(CB_Controller, &QCheckBox::toggled, this, [this](bool on) { controllerChosen(on); });
    connect(CB_ArduinoController, &QCheckBox::toggled, this, [this](bool on) { engine_.setArduinoAsController(on); });
    connect(CB_Loslassen, &QCheckBox::toggled, this, [this](bool on) { engine_.setReleaseAfterShift(on); });
    // Only the player's clicks are choices to store; apply() sets the boxes without them.
    for (QCheckBox* box : {CB_Controller, CB_ArduinoController, CB_Loslassen})
        connect(box, &QCheckBox::clicked, this, &OutputsWindow::choicesChanged);
    connect(Schliessen, &QPushButton::clicked, this, &QWidget::hide);
}

void OutputsWindow::Show() {
    if (isVisible()) return;
    korvanta::ui::placeOnScreen(*this);
    show();
}

void OutputsWindow::apply(bool controllerButtons, bool arduinoAsController, bool releaseAfterShift) {
    CB_Controller->setChecked(controllerButtons && CB_Controller->isEnabled());
    CB_ArduinoController->setChecked(arduinoAsController);
    CB_Loslassen->setChecked(releaseAfterShift);
}

bool OutputsWindow::controllerButtons() const { return CB_Controller->isChecked(); }
bool OutputsWindow::arduinoAsController() const { return CB_ArduinoController->isChecked(); }
bool OutputsWindow::releaseAfterShift() const { return CB_Loslassen->isChecked(); }

void OutputsWindow::controllerChosen(bool on) {
    const korvanta::platform::ControllerSink* device = engine_.setControllerButtons(on);
    showControllerStatus();
    if (!device || device->active() || noticeShown_ || device->notice().empty()) return;
    // Told once, like the keys' notice; the box stays ticked and the status says why.
    noticeShown_ = true;
    auto* box = new QMessageBox(QMessageBox::Warning, korvanta::ui::kApplicationTitle,
                                QString::fromStdString(device->notice()), QMessageBox::Ok,
                                parentWidget() ? parentWidget() : this);
    box->setObjectName(QStringLiteral("ControllerNotice"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    // After the windows are up, as the keys' notice.
    QTimer::singleShot(0, box, [box] { box->open(); });
}

void OutputsWindow::showControllerStatus() {
    const korvanta::platform::ControllerSink* device = engine_.controller();
    ControllerStatus->setText(device ? QStringLiteral("Controller: %1").arg(QString::fromStdString(device->status()))
                                     : QString());
}
