#include "ui/GameWindow.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include "engine/Engine.h"
#include "platform/qt/UdpTelemetry.h"
#include "ui/WindowPlacement.h"

namespace {

using korvanta::LowestGear;
namespace telemetry = korvanta::telemetry;

QLabel* text(QWidget* parent, const char* name, const QString& content = {}) {
    auto* label = new QLabel(content, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(true);
    return label;
}

// The combo box's rows: "Aus", "Automatisch", then the formats in the table's order.
constexpr int kAutomaticRow = 1;
constexpr int kFirstFormatRow = 2;

std::optional<telemetry::Format> formatOfRow(int row) {
    if (row < kFirstFormatRow || row >= kFirstFormatRow + telemetry::kFormatCount) return std::nullopt;
    return telemetry::formats()[static_cast<std::size_t>(row - kFirstFormatRow)].format;
}

int rowOf(const korvanta::ui::GameChoices& c) {
    if (c.automatic) return kAutomaticRow;
    if (!c.format) return 0;
    for (std::size_t i = 0; i < telemetry::formats().size(); ++i)
        if (telemetry::formats()[i].format == *c.format) return static_cast<int>(i) + kFirstFormatRow;
    return 0;
}

// "4444, 5301, 20777 und 5606"
QString automaticPortsText() {
    QStringList ports;
    for (std::uint16_t p : telemetry::automaticPorts()) ports << QString::number(p);
    const QString last = ports.takeLast();
    return ports.join(QStringLiteral(", ")) + QStringLiteral(" und ") + last;
}

constexpr LowestGear kLowestRows[] = {LowestGear::R, LowestGear::N, LowestGear::first};

}  // namespace

GameWindow::GameWindow(korvanta::Engine& engine, korvanta::platform::UdpTelemetry& telemetry, QWidget* parent)
    : QWidget(parent, Qt::Window), engine_(engine), telemetry_(telemetry) {
    setObjectName(QStringLiteral("Form5"));
    setWindowTitle(QStringLiteral("Spiel-Rückmeldung"));
    auto* layout = new QVBoxLayout(this);

    Einleitung = text(this, "Einleitung",
                      QStringLiteral("Viele Rennspiele melden ihren Gang über das Netzwerk (Telemetrie). Korvanta "
                                     "liest ihn in den Formaten der Liste. „Automatisch“ hört auf alle zugleich "
                                     "und erkennt das Spiel an seinen Paketen. Hat das Spiel eine Schaltung "
                                     "verpasst oder nach einem Neustart einen anderen Gang, schaltet Korvanta "
                                     "nach, bis das Spiel im Gang des Hebels ist."));
    CB_Format = new QComboBox(this);
    CB_Format->setObjectName(QStringLiteral("CB_Format"));
    // The rows name the games at length; the box keeps the window's width and shows what fits.
    CB_Format->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    CB_Format->setMinimumContentsLength(24);
    CB_Format->addItem(QStringLiteral("Aus"));
    CB_Format->addItem(QStringLiteral("Automatisch (erkennt das Spiel)"));
    for (const telemetry::FormatInfo& f : telemetry::formats())
        CB_Format->addItem(QStringLiteral("%1 (%2)").arg(QString::fromUtf8(f.name), QString::fromUtf8(f.games)));
    ImSpiel = text(this, "ImSpiel");
    // The hints quote settings files ("<udp …/>"): shown as typed, never taken for markup.
    ImSpiel->setTextFormat(Qt::PlainText);
    E_Adresse = new QLineEdit(QString::fromLatin1(telemetry::kDefaultAddress), this);
    E_Adresse->setObjectName(QStringLiteral("E_Adresse"));
    AdresseText = text(this, "AdresseText", QString::fromUtf8(telemetry::kOtherAddressNote));
    E_Port = new QSpinBox(this);
    E_Port->setObjectName(QStringLiteral("E_Port"));
    E_Port->setRange(1, 65535);
    E_Port->setValue(telemetry::formats()[0].defaultPort);
    Status = text(this, "Status");
    Status->setTextFormat(Qt::PlainText);

    AbgleichText = text(this, "AbgleichText",
                        QStringLiteral("Gang abgleichen (Menü Programm, Strg+G oder eine Taste am Lenkrad) bringt "
                                       "das Spiel ohne Telemetrie in den Gang des Hebels: es schaltet herunter, "
                                       "bis das Spiel in seinem niedrigsten Gang steht, dann hinauf."));
    CB_Niedrigster = new QComboBox(this);
    CB_Niedrigster->setObjectName(QStringLiteral("CB_Niedrigster"));
    CB_Niedrigster->addItems({QStringLiteral("R"), QStringLiteral("N"), QStringLiteral("1")});
    Abgleichtaste = text(this, "Abgleichtaste");
    But_Anlernen = new QPushButton(QStringLiteral("Anlernen"), this);
    But_Anlernen->setObjectName(QStringLiteral("But_Anlernen"));
    But_Keine = new QPushButton(QStringLiteral("Keine"), this);
    But_Keine->setObjectName(QStringLiteral("But_Keine"));
    Schliessen = new QPushButton(QStringLiteral("OK"), this);
    Schliessen->setObjectName(QStringLiteral("Schliessen"));

    // Short fields in rows; the long texts below each across the whole width, where a word-wrapped
    // label gets the height it needs.
    const auto row = [](const QString& caption, QWidget* field) {
        auto* form = new QFormLayout;
        form->addRow(caption, field);
        return form;
    };
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addWidget(Abgleichtaste, 1);
    buttonRow->addWidget(But_Anlernen);
    buttonRow->addWidget(But_Keine);
    auto* resync = new QFormLayout;
    resync->addRow(QStringLiteral("Niedrigster Gang im Spiel:"), CB_Niedrigster);
    resync->addRow(QStringLiteral("Taste am Lenkrad:"), buttonRow);
    layout->addWidget(Einleitung);
    layout->addLayout(row(QStringLiteral("Format:"), CB_Format));
    layout->addWidget(ImSpiel);
    layout->addLayout(row(QStringLiteral("Adresse:"), E_Adresse));
    layout->addWidget(AdresseText);
    layout->addLayout(row(QStringLiteral("Port:"), E_Port));
    layout->addWidget(Status);
    layout->addSpacing(8);
    layout->addWidget(AbgleichText);
    layout->addLayout(resync);
    layout->addWidget(Schliessen, 0, Qt::AlignRight);
    setFixedWidth(460);

    refresh_ = new QTimer(this);
    refresh_->setInterval(1000);
    connect(refresh_, &QTimer::timeout, this, [this] { showStatus(); });

    connect(CB_Format, &QComboBox::activated, this, [this] { formatChosen(); });
    connect(E_Adresse, &QLineEdit::editingFinished, this, [this] {
        if (!E_Adresse->isModified()) return;
        E_Adresse->setModified(false);
        listen();
        emit choicesChanged();
    });
    connect(E_Port, &QSpinBox::editingFinished, this, [this] {
        if (CB_Format->currentIndex() == kAutomaticRow) return;  // the table's ports
        if (formatOfRow(CB_Format->currentIndex()) && E_Port->value() == telemetry_.port()) return;
        listen();
        emit choicesChanged();
    });
    connect(CB_Niedrigster, &QComboBox::activated, this, [this](int row) {
        engine_.setLowestGear(kLowestRows[row]);
        emit choicesChanged();
    });
    connect(But_Anlernen, &QPushButton::clicked, this, [this] { learnClicked(); });
    connect(But_Keine, &QPushButton::clicked, this, [this] {
        stopLearning();
        engine_.setResyncButton(0);
        showButton();
        emit choicesChanged();
    });
    connect(Schliessen, &QPushButton::clicked, this, &QWidget::hide);
    showButton();
    showStatus();
}

GameWindow::~GameWindow() { engine_.cancelLearning(); }

void GameWindow::Show() {
    if (isVisible()) return;
    korvanta::ui::placeOnScreen(*this);
    show();
}

void GameWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    showStatus();
    refresh_->start();
}

void GameWindow::fitTexts() {
    // The word-wrapped texts change with the format: the window takes the height they need at its
    // width (a top-level window is not resized by its layout when only a height-for-width changes).
    layout()->activate();
    resize(width(), layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width()) : sizeHint().height());
}

void GameWindow::hideEvent(QHideEvent* event) {
    // Nothing to count for while hidden: Korvanta at rest wakes only for its own timers.
    refresh_->stop();
    stopLearning();
    QWidget::hideEvent(event);
}

void GameWindow::apply(const korvanta::ui::GameChoices& c) {
    CB_Format->setCurrentIndex(rowOf(c));
    E_Adresse->setText(QString::fromStdString(c.address));
    E_Adresse->setModified(false);
    E_Port->setValue(c.port ? c.port : (c.format ? telemetry::infoOf(*c.format).defaultPort : E_Port->value()));
    for (int row = 0; row < 3; ++row)
        if (kLowestRows[row] == c.lowest) CB_Niedrigster->setCurrentIndex(row);
    engine_.setLowestGear(c.lowest);
    engine_.setResyncButton(c.resyncButton);
    showButton();
    listen();
}

korvanta::ui::GameChoices GameWindow::choices() const {
    korvanta::ui::GameChoices c;
    c.format = formatOfRow(CB_Format->currentIndex());
    c.automatic = CB_Format->currentIndex() == kAutomaticRow;
    c.address = E_Adresse->text().trimmed().toStdString();
    c.port = static_cast<std::uint16_t>(E_Port->value());
    c.lowest = kLowestRows[std::max(0, CB_Niedrigster->currentIndex())];
    c.resyncButton = engine_.resyncButton();
    return c;
}

void GameWindow::formatChosen() {
    // A new format listens on its own default port; the player may change it after.
    if (const auto f = formatOfRow(CB_Format->currentIndex())) E_Port->setValue(telemetry::infoOf(*f).defaultPort);
    listen();
    emit choicesChanged();
}

void GameWindow::listen() {
    const auto f = formatOfRow(CB_Format->currentIndex());
    const bool automatic = CB_Format->currentIndex() == kAutomaticRow;
    problem_.clear();
    if (automatic) {
        problem_ = telemetry_.startAutomatic();  // a held port is named; the others listen
    } else if (f) {
        problem_ = telemetry_.start(*f, static_cast<std::uint16_t>(E_Port->value()),
                                    E_Adresse->text().trimmed().toStdString());
    } else {
        telemetry_.stop();
    }
    engine_.setGameCarGears(0);  // until the packets tell it
    // The loop closes only while packets can arrive (the engine decides); the listener's problem
    // changes nothing else.
    engine_.setTelemetry(automatic || f.has_value(), automatic ? telemetry_.listening() : problem_.empty());
    // "Automatisch" listens on 127.0.0.1 at the table's ports: nothing to type.
    E_Adresse->setEnabled(!automatic);
    E_Port->setEnabled(!automatic);
    heard_.reset();
    showHint();
    showStatus();
}

void GameWindow::showHint() {
    const auto f = formatOfRow(CB_Format->currentIndex());
    QString hint;
    if (f) {
        hint = QString::fromUtf8(telemetry::infoOf(*f).inGame);
    } else if (CB_Format->currentIndex() == kAutomaticRow) {
        hint = heard_ ? QString::fromUtf8(telemetry::infoOf(*heard_).inGame)
                      : QStringLiteral("Im Spiel die Telemetrie einschalten, wie es sein Format in der Liste "
                                       "beschreibt (Ziel 127.0.0.1, Port wie voreingestellt). Korvanta hört "
                                       "auf den Ports %1 und fragt Assetto Corsa, sobald es läuft. Project "
                                       "CARS 2/3 und Automobilista 2 senden nicht an 127.0.0.1: für sie das "
                                       "Format selbst wählen.")
                            .arg(automaticPortsText());
    }
    ImSpiel->setText(hint);
    ImSpiel->setVisible(!hint.isEmpty());
}

void GameWindow::showStatus() {
    const auto f = formatOfRow(CB_Format->currentIndex());
    const bool automatic = CB_Format->currentIndex() == kAutomaticRow;
    if (automatic && telemetry_.heard() != heard_) {
        heard_ = telemetry_.heard();  // the hint follows the game heard
        showHint();
    }
    const auto& stats = telemetry_.stats();
    const QString counts = QStringLiteral("%1 Pakete mit Gang, %2 verworfen, %3 von einem anderen Absender.")
                               .arg(stats.packets.gears)
                               .arg(stats.packets.ignoredTotal())
                               .arg(stats.otherSender);
    QString line;
    bool bad = !problem_.empty();
    if (!f && !automatic) {
        line = QStringLiteral("Aus: Korvanta schaltet ohne Rückmeldung vom Spiel.");
    } else if (automatic) {
        const QString what = heard_ ? QStringLiteral("Erkannt: %1").arg(QString::fromUtf8(telemetry::infoOf(*heard_).family))
                                    : QStringLiteral("Noch kein Spiel erkannt");
        line = telemetry_.listening() ? QStringLiteral("Hört auf 127.0.0.1 – %1 – %2").arg(what, counts) : QString();
        if (!problem_.empty()) line = (line.isEmpty() ? QString() : line + QLatin1Char(' ')) + QString::fromStdString(problem_);
        bad = !telemetry_.listening();
    } else if (!problem_.empty()) {
        line = QString::fromStdString(problem_);
    } else {
        line = QStringLiteral("Empfängt auf %1:%2 – %3").arg(E_Adresse->text().trimmed()).arg(telemetry_.port()).arg(counts);
    }
    Status->setText(line);
    Status->setStyleSheet(bad ? QStringLiteral("color: #c00000;") : QString());
    fitTexts();
}

void GameWindow::showButton() {
    const int b = engine_.resyncButton();
    if (engine_.learning())
        Abgleichtaste->setText(QStringLiteral("Die Taste am Lenkrad drücken …"));
    else
        Abgleichtaste->setText(b ? QStringLiteral("Taste %1").arg(b) : QStringLiteral("keine"));
    But_Anlernen->setText(engine_.learning() ? QStringLiteral("Abbrechen") : QStringLiteral("Anlernen"));
    But_Keine->setEnabled(b != 0 && !engine_.learning());
}

void GameWindow::learnClicked() {
    if (engine_.learning()) {
        stopLearning();
        return;
    }
    engine_.learnResyncButton([this](int button) {
        engine_.setResyncButton(button);
        showButton();
        emit choicesChanged();
    });
    showButton();
}

void GameWindow::stopLearning() {
    if (!engine_.learning()) return;
    engine_.cancelLearning();
    showButton();
}
