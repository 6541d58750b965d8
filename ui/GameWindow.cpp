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

// The combo box's rows: "Aus", then the formats in the table's order.
std::optional<telemetry::Format> formatOfRow(int row) {
    if (row <= 0 || row > telemetry::kFormatCount) return std::nullopt;
    return telemetry::formats()[static_cast<std::size_t>(row - 1)].format;
}

int rowOf(std::optional<telemetry::Format> f) {
    if (!f) return 0;
    for (std::size_t i = 0; i < telemetry::formats().size(); ++i)
        if (telemetry::formats()[i].format == *f) return static_cast<int>(i) + 1;
    return 0;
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
                                     "liest ihn in drei Formaten: OutGauge, Forza Data Out und F1 UDP. Hat das "
                                     "Spiel eine Schaltung verpasst oder nach einem Neustart einen anderen Gang, "
                                     "schaltet Korvanta nach, bis das Spiel im Gang des Hebels ist."));
    CB_Format = new QComboBox(this);
    CB_Format->setObjectName(QStringLiteral("CB_Format"));
    // The rows name the games at length; the box keeps the window's width and shows what fits.
    CB_Format->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    CB_Format->setMinimumContentsLength(24);
    CB_Format->addItem(QStringLiteral("Aus"));
    for (const telemetry::FormatInfo& f : telemetry::formats())
        CB_Format->addItem(QStringLiteral("%1 (%2)").arg(QString::fromUtf8(f.name), QString::fromUtf8(f.games)));
    ImSpiel = text(this, "ImSpiel");
    E_Adresse = new QLineEdit(QString::fromLatin1(telemetry::kDefaultAddress), this);
    E_Adresse->setObjectName(QStringLiteral("E_Adresse"));
    AdresseText = text(this, "AdresseText", QString::fromUtf8(telemetry::kOtherAddressNote));
    E_Port = new QSpinBox(this);
    E_Port->setObjectName(QStringLiteral("E_Port"));
    E_Port->setRange(1, 65535);
    E_Port->setValue(telemetry::formats()[0].defaultPort);
    Status = text(this, "Status");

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
    CB_Format->setCurrentIndex(rowOf(c.format));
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
    problem_.clear();
    if (f) {
        problem_ = telemetry_.start(*f, static_cast<std::uint16_t>(E_Port->value()),
                                    E_Adresse->text().trimmed().toStdString());
    } else {
        telemetry_.stop();
    }
    // The listener's problem changes nothing else.
    engine_.setTelemetry(f.has_value(), problem_.empty());
    ImSpiel->setText(f ? QString::fromUtf8(telemetry::infoOf(*f).inGame) : QString());
    ImSpiel->setVisible(f.has_value());
    showStatus();
}

void GameWindow::showStatus() {
    const auto f = formatOfRow(CB_Format->currentIndex());
    QString line;
    if (!f) {
        line = QStringLiteral("Aus: Korvanta schaltet ohne Rückmeldung vom Spiel.");
    } else if (!problem_.empty()) {
        line = QString::fromStdString(problem_);
    } else {
        const auto& stats = telemetry_.stats();
        line = QStringLiteral("Empfängt auf %1:%2 – %3 Pakete mit Gang, %4 verworfen, %5 von einem anderen Absender.")
                   .arg(E_Adresse->text().trimmed())
                   .arg(telemetry_.port())
                   .arg(stats.packets.gears)
                   .arg(stats.packets.ignoredTotal())
                   .arg(stats.otherSender);
    }
    Status->setText(line);
    Status->setStyleSheet(problem_.empty() ? QString() : QStringLiteral("color: #c00000;"));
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
