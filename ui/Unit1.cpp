#include "ui/Unit1.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QIcon>
#include <QPainter>
#include <QPixmap>

#include "ui/CheckWindow.h"
#include "ui/HelpWindow.h"
#include "ui/QtKeys.h"
#include "ui/Style.h"
#include "ui/Unit2.h"
#include "ui/WheelWindow.h"
#include "ui/OutputsWindow.h"
#include "ui/GameWindow.h"
#include "ui/GameSyncText.h"

using korvanta::Gear;
using korvanta::GearState;
using korvanta::ui::place;
using korvanta::ui::placeLabel;

// The art is compiled into the ui library; a static library must load it by name.
static void loadArt() { Q_INIT_RESOURCE(resources); }

namespace {

// A picture of the art, rendered from its SVG at build time in its size here (and twice that,
// which QIcon picks on high-density screens).
QLabel* picture(QWidget* parent, const char* name, const char* file, QRect geometry, bool visible) {
    auto* w = new QLabel(parent);
    // QIcon scales the art to the target box, so a knob in a 65 x 65 geometry gets a pixmap made
    // for 65 x 65 and a new size in createControls needs no change here.
    w->setPixmap(QIcon(QStringLiteral(":/korvanta/") + QLatin1String(file)).pixmap(geometry.size()));
    w->setAlignment(Qt::AlignCenter);
    place(w, name, geometry);
    w->setVisible(visible);
    return w;
}

// A pixelSize of 0 keeps the font inherited from the window, which is why small captions such as
// Version pass 0. Font and text must be set before placeLabel, because the label is sized to its
// text there.
QLabel* label(QWidget* parent, const char* name, const QString& text, QRect geometry, QColor colour,
              int pixelSize, bool visible) {
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    if (pixelSize) f.setPixelSize(pixelSize);
    l->setFont(f);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, colour);
    l->setPalette(p);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    placeLabel(l, name, geometry);
    l->setVisible(visible);
    return l;
}

const QColor kWhite(255, 255, 255);
const QColor kRed(255, 0, 0);

// The client area: the gate and the strip below it as the window always shows them, and the
// telemetry's strip under that.
constexpr int kClientWidth = 249;
// The strip comes on top of this height: with telemetry shown, showGameSync makes the client area
// 355 + 48 = 403 high.
constexpr int kClientHeight = 355;
constexpr int kGameStripHeight = 48;

QColor colourOf(korvanta::ui::GameSyncView::Tone tone) {
    using Tone = korvanta::ui::GameSyncView::Tone;
    switch (tone) {
    case Tone::calm: return QColor(0, 255, 0);
    case Tone::busy: return QColor(255, 160, 0);
    case Tone::warning: return QColor(255, 64, 64);
    case Tone::idle: return QColor(192, 192, 192);
    }
    // Reached just for a value that matches none of the cases above; it keeps the function from
    // ending without a result.
    return kWhite;
}

const QString kAboutText = QStringLiteral(
    "Korvanta v1.0\n"
    "H-Schaltung für sequentielle Spiele\n\n"
    "© 2026 das Korvanta-Team\n\n"
    "Enthält SDL2 (zlib-Lizenz) für das Lenkrad und Qt 6 (LGPL v3) für die Fenster.");

}  // namespace

TForm1::TForm1(korvanta::Engine& engine, korvanta::platform::ErrorHandler onError, QWidget* parent)
    : QMainWindow(parent), engine_(engine), onError_(std::move(onError)) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Korvanta"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    setFont(korvanta::ui::windowFont());
    move(0, 0);
    loadArt();

    createControls();
    createMenus();
    showState(engine_.state());
    // The engine tells after every command that changed what the window shows, after every
    // shift, and when the controller went away or came back.
    engine_.setObserver([this](const GearState& state) { showState(state); });
    engine_.setOnShifted([this](bool up) { emit shifted(up); });
    engine_.setOnDevice([this](bool) { showNotice(); });
    engine_.setOnGameSync([this](const korvanta::GameSyncStatus&) { showGameSync(); });
    engine_.setOnResync([this](int) { showGameSync(); });
    engine_.setOnClutch([this](std::optional<Gear> waiting) { showClutch(waiting); });
    engine_.setOnAboveTop([this](std::optional<Gear> lever) { showAboveTop(lever); });
    engine_.setMainWindow(handle());
    showGameSync();
}

TForm1::~TForm1() {
    engine_.setObserver({});
    engine_.setOnShifted({});
    engine_.setOnDevice({});
    engine_.setOnGameSync({});
    engine_.setOnResync({});
    engine_.setOnClutch({});
    engine_.setOnAboveTop({});
    engine_.setSettings(nullptr);
}

korvanta::platform::WindowHandle TForm1::handle() const {
#ifdef _WIN32
    // user32 delivers the key messages to the window's own HWND; Qt turns them into key events.
    return static_cast<korvanta::platform::WindowHandle>(winId());
#else
    // The handle is the address of the QWidget part of this object. Code that turns it back into a
    // pointer must cast to QWidget* too, since another base class may lie at a different address.
    return reinterpret_cast<korvanta::platform::WindowHandle>(static_cast<const QWidget*>(this));
#endif
}

void TForm1::createControls() {
    auto* client = new QWidget(this);
    client_ = client;
    client->setObjectName(QStringLiteral("ClientArea"));
    client->setFixedSize(kClientWidth, kClientHeight);
    client->setAutoFillBackground(true);
    QPalette p = client->palette();
    p.setColor(QPalette::Window, QColor(10, 10, 10));
    client->setPalette(p);
    setCentralWidget(client);

    Image1 = picture(client, "Image1", "gate.png", {0, 0, 249, 265}, true);
    kn_1 = picture(client, "kn_1", "knob.png", {8, 40, 65, 65}, false);
    kn_3 = picture(client, "kn_3", "knob.png", {64, 40, 65, 65}, false);
    kn_5 = picture(client, "kn_5", "knob.png", {128, 40, 65, 65}, false);
    kn_n = picture(client, "kn_n", "knob.png", {64, 104, 65, 65}, true);
    kn_2 = picture(client, "kn_2", "knob.png", {8, 168, 65, 65}, false);
    kn_4 = picture(client, "kn_4", "knob.png", {64, 168, 65, 65}, false);
    kn_6 = picture(client, "kn_6", "knob.png", {128, 168, 65, 65}, false);
    kn_r = picture(client, "kn_r", "knob.png", {184, 168, 65, 65}, false);
    kn_wartet = picture(client, "kn_wartet", "knob.png", {8, 40, 65, 65}, false);
    {
        // Not engaged: the knob stands there, the gear is not in. Drawn faint into its own picture
        // (no graphics effect: the Windows Qt is built without them).
        const QPixmap knob = kn_wartet->pixmap();
        QPixmap faint(knob.size());
        faint.setDevicePixelRatio(knob.devicePixelRatio());
        faint.fill(Qt::transparent);
        QPainter painter(&faint);
        painter.setOpacity(0.35);
        painter.drawPixmap(0, 0, knob);
        painter.end();
        kn_wartet->setPixmap(faint);
    }
    Kupplung = label(client, "Kupplung", QStringLiteral("Kupplung!"), {8, 8, 90, 16}, kRed, 0, true);
    Kupplung->setVisible(false);
    Autogaenge = label(client, "Autogaenge", QString(), {100, 8, 112, 16}, QColor(255, 160, 0), 0, false);
    notConnected = label(client, "notConnected", QStringLiteral("x"), {45, 231, 48, 116}, kRed, 96, true);
    Image2 = picture(client, "Image2", "wheel.png", {30, 266, 75, 81}, true);
    notConnected->raise();  // the red "x" crosses out the wheel
    hochgeschaltet = picture(client, "hochgeschaltet", "arrow_up.png", {111, 278, 50, 69}, false);
    runtergeschaltet = picture(client, "runtergeschaltet", "arrow_down.png", {111, 278, 50, 69}, false);
    akt_Gang = label(client, "akt_Gang", QStringLiteral("N"), {199, 271, 23, 42}, kWhite, 35, true);
    vor_Gang = label(client, "vor_Gang", QStringLiteral("R"), {181, 287, 12, 23}, kWhite, 19, true);
    nae_Gang = label(client, "nae_Gang", QStringLiteral("1"), {228, 287, 10, 23}, kWhite, 19, true);
    letzter_Gang = label(client, "letzter_Gang", QStringLiteral(" "), {199, 319, 23, 23}, kWhite, 19, true);
    letzter_Gang->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    letzter_Gang->setFixedSize(23, 23);
    notConnected2 = label(client, "notConnected2", QStringLiteral("Lenkrad nicht verbunden!"),
                          {8, 340, 123, 13}, kRed, 0, true);
    Connected = label(client, "Connected", QStringLiteral("Lenkrad verbunden!"), {22, 340, 97, 13},
                      QColor(0, 255, 0), 0, false);
    Testrun = label(client, "Testrun", QStringLiteral("Funktionstest läuft!"), {25, 340, 94, 13},
                    QColor(255, 128, 64), 0, false);
    Version = label(client, "Version", QStringLiteral("v1.0"), {217, 8, 22, 13}, QColor(192, 192, 192), 0, true);
    // Up to the current gear's column; elided there, the window "Lenkrad einrichten" has it whole.
    Meldung = label(client, "Meldung", QString(), {8, 340, 185, 13}, QColor(255, 160, 0), 0, false);
    Meldung->setFixedWidth(185);
    Spielgang = label(client, "Spielgang", QStringLiteral("–"), {8, kClientHeight + 2, 36, 36}, kWhite, 30, false);
    Spielgang->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Spielgang->setFixedSize(36, 36);
    Spielgang->setToolTip(QStringLiteral("Der Gang des Spiels, wie es ihn meldet"));
    Rueckmeldung = label(client, "Rueckmeldung", QString(), {50, kClientHeight + 2, 191, 44}, kWhite, 0, false);
    Rueckmeldung->setFixedSize(191, 44);
    Rueckmeldung->setWordWrap(true);

    // The client area keeps its size; the window is as large as it and the menu bar.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

// Wraps the function so that an exception from it goes to onError_ instead of travelling through
// Qt's event loop, which does not support that. The function is stored in the connection and runs
// long after createMenus returned, so what it captures by reference must live as long as the
// window; the engine's parts do.
QAction* TForm1::command(QMenu* menu, const QString& text, std::function<void()> run) {
    QAction* action = menu->addAction(text);
    connect(action, &QAction::triggered, this,
            [this, run = std::move(run)] { korvanta::platform::runGuarded(onError_, run); });
    return action;
}

// Adds to Gaenge, so that menu must have been created before the first call.
QAction* TForm1::gearCommand(const QString& text, Qt::Key key, std::function<void()> run) {
    QAction* action = command(Gaenge, text, std::move(run));
    action->setShortcut(QKeySequence(key));
    // The keys act wherever Korvanta has the focus, also in front of the settings window.
    action->setShortcutContext(Qt::ApplicationShortcut);
    // An action owned only by a hidden menu never fires its shortcut.
    addAction(action);
    return action;
}

void TForm1::createMenus() {
    Programm = menuBar()->addMenu(QStringLiteral("Programm"));
    Programm->setObjectName(QStringLiteral("Programm"));
    Funktionstest = Programm->addMenu(QStringLiteral("Funktionstest"));
    Funktionstest->setObjectName(QStringLiteral("Funktionstest"));
    starten = command(Funktionstest, QStringLiteral("starten"), [this] { engine_.startFunctionTest(); });
    beenden = command(Funktionstest, QStringLiteral("beenden"), [this] { engine_.endFunctionTest(); });
    GangAbgleichen = command(Programm, QStringLiteral("Gang abgleichen"), [this] { engine_.startResync(); });
    GangAbgleichen->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    GangAbgleichen->setShortcutContext(Qt::ApplicationShortcut);
    Programm->addSeparator();
    Einstellungen = command(Programm, QStringLiteral("Einstellungen"), [this] {
        if (settingsWindow_) settingsWindow_->Show();
    });
    Beenden = command(Programm, QStringLiteral("Beenden"), [this] { close(); });
    Beenden->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));

    Gaenge = new QMenu(QStringLiteral("Gänge"), this);
    Gaenge->setObjectName(QStringLiteral("Gaenge"));
    Gang_R = gearCommand(QStringLiteral("R"), Qt::Key_R, [this] { engine_.Gang(Gear::R); });
    Gang_N = gearCommand(QStringLiteral("N"), Qt::Key_N, [this] { engine_.Gang(Gear::N); });
    Gang_1 = gearCommand(QStringLiteral("1"), Qt::Key_1, [this] { engine_.Gang(Gear::G1); });
    Gang_2 = gearCommand(QStringLiteral("2"), Qt::Key_2, [this] { engine_.Gang(Gear::G2); });
    Gang_3 = gearCommand(QStringLiteral("3"), Qt::Key_3, [this] { engine_.Gang(Gear::G3); });
    Gang_4 = gearCommand(QStringLiteral("4"), Qt::Key_4, [this] { engine_.Gang(Gear::G4); });
    Gang_5 = gearCommand(QStringLiteral("5"), Qt::Key_5, [this] { engine_.Gang(Gear::G5); });
    Gang_6 = gearCommand(QStringLiteral("6"), Qt::Key_6, [this] { engine_.Gang(Gear::G6); });
    Gaenge->addSeparator();
    Hochschalten1 = gearCommand(QStringLiteral("Hochschalten"), Qt::Key_A, [this] { engine_.But_Hochschalten(); });
    Runterschalten1 = gearCommand(QStringLiteral("Runterschalten"), Qt::Key_Y, [this] { engine_.But_Runterschalten(); });

    Fragezeichen = menuBar()->addMenu(QStringLiteral("?"));
    Fragezeichen->setObjectName(QStringLiteral("Fragezeichen"));
    Hilfe = command(Fragezeichen, QStringLiteral("Hilfe"), [this] { HilfeClick(); });
    Pruefen = command(Fragezeichen, QStringLiteral("Prüfen"),
                      [this] { korvanta::ui::showCheckWindow(*this, engine_); });
    Ueber = command(Fragezeichen, QStringLiteral("Über..."), [this] { UeberClick(); });
}

// Redraws from the whole state rather than from a difference, so it can be called at any time
// after createControls and repeated calls with the same state do no harm.
void TForm1::showState(const GearState& s) {
    akt_Gang->setText(QString::fromStdString(s.akt_Gang));
    letzter_Gang->setText(QString::fromStdString(s.letzter_Gang));
    vor_Gang->setText(QString::fromStdString(s.vor_Gang));
    nae_Gang->setText(QString::fromStdString(s.nae_Gang));
    kn_r->setVisible(s.knob(Gear::R));
    kn_n->setVisible(s.knob(Gear::N));
    kn_1->setVisible(s.knob(Gear::G1));
    kn_2->setVisible(s.knob(Gear::G2));
    kn_3->setVisible(s.knob(Gear::G3));
    kn_4->setVisible(s.knob(Gear::G4));
    kn_5->setVisible(s.knob(Gear::G5));
    kn_6->setVisible(s.knob(Gear::G6));
    hochgeschaltet->setVisible(s.hochgeschaltet);
    runtergeschaltet->setVisible(s.runtergeschaltet);
    Connected->setVisible(s.Connected);
    notConnected->setVisible(s.notConnected);
    // Meldung and notConnected2 share one place. While the state asks for notConnected2 exactly
    // one of them is visible, otherwise neither. The text of Meldung is not set here but in
    // showNotice.
    const bool notice = !notice_.isEmpty() || engine_.missingButton() != 0;
    notConnected2->setVisible(s.notConnected2 && !notice);
    Meldung->setVisible(s.notConnected2 && notice);
    Testrun->setVisible(s.Testrun);
    // Comes last so that a slot finds the controls already updated. showNotice redraws too, so
    // listeners can receive an unchanged state again.
    emit stateShown(s);
}

std::intptr_t TForm1::deliverMessage(unsigned msg, std::uintptr_t wParam, std::intptr_t) {
    using namespace korvanta::platform;
    if (msg != WM_KEYDOWN && msg != WM_KEYUP) return 0;
    // The method sends only the chosen keys, each of which has its Qt key.
    const auto key = wParam <= 0xFF ? korvanta::ui::qtKeyOf(static_cast<std::uint8_t>(wParam)) : std::nullopt;
    // Values above 0xFF were turned into "no key" before the cast; cut to eight bits, 0x173 would
    // otherwise pass for 0x73, which is F4.
    if (!key) return 0;
    // The event may live on the stack because sendEvent handles it before returning; a posted
    // event would have to be allocated.
    QKeyEvent event(msg == WM_KEYDOWN ? QEvent::KeyPress : QEvent::KeyRelease, key->key(), key->keyboardModifiers());
    QCoreApplication::sendEvent(this, &event);
    return 0;
}

// Expects a real window, since the pointer is used at once, and is meant for one call: a second
// one with the same window would connect the two signals again.
void TForm1::setSettingsWindow(TForm2* settings) {
    settingsWindow_ = settings;
    engine_.setSettings(settings);
    // What the player chooses must be a key the active layout types; the key an earlier shift
    // still holds (press-only methods) is let go at once, not when Korvanta ends: when the keys
    // change, and when the methods change (a method ticked off no longer holds its key).
    settings->setLayoutCheck([this](std::uint8_t vk) { return engine_.typesKey(vk); });
    connect(settings, &TForm2::shiftKeysChanged, this, [this] { engine_.releaseHeldKeys(); });
    connect(settings, &TForm2::methodsChanged, this, [this] { engine_.releaseHeldKeys(); });
}

void TForm1::disableFunctionTest() {
    engine_.disableFunctionTest();
    // Greys out the submenu as a whole; starten and beenden have no shortcuts that would still
    // reach them.
    Funktionstest->menuAction()->setEnabled(false);
}

QAction* TForm1::windowItem(const QString& text, QAction* before, std::function<void()> show) {
    auto* action = new QAction(text, this);
    connect(action, &QAction::triggered, this,
            [this, show = std::move(show)] { korvanta::platform::runGuarded(onError_, show); });
    // With a null `before`, Qt appends the item at the end of the menu, so a null answer from
    // itemAfter is acceptable here.
    Programm->insertAction(before, action);
    return action;
}

QAction* TForm1::itemAfter(QAction* item) const {
    const QList<QAction*> items = Programm->actions();
    // value() gives null past the end, where operator[] would be out of range. Before further
    // windows are set, Einstellungen is at index 3 and the answer is index 4, Beenden. An item
    // that is not in the menu has index -1 and yields the first entry.
    return items.value(items.indexOf(item) + 1);
}

void TForm1::setWheelWindow(WheelWindow* wheel) {
    wheelWindow_ = wheel;
    if (LenkradEinrichten) return;
    LenkradEinrichten = windowItem(QStringLiteral("Lenkrad einrichten"), Beenden, [this] {
        if (wheelWindow_) wheelWindow_->Show();
    });
}

void TForm1::setOutputsWindow(OutputsWindow* outputs) {
    outputsWindow_ = outputs;
    if (WeitereAusgaben) return;
    WeitereAusgaben = windowItem(QStringLiteral("Weitere Ausgaben"), itemAfter(Einstellungen), [this] {
        if (outputsWindow_) outputsWindow_->Show();
    });
}

void TForm1::setGameWindow(GameWindow* game) {
    gameWindow_ = game;
    if (SpielRueckmeldung) return;
    SpielRueckmeldung = windowItem(QStringLiteral("Spiel-Rückmeldung"),
                                   itemAfter(WeitereAusgaben ? WeitereAusgaben : Einstellungen), [this] {
                                       if (gameWindow_) gameWindow_->Show();
                                   });
}

void TForm1::showGameSync() {
    const korvanta::ui::GameSyncView view =
        korvanta::ui::gameSyncView(engine_.gameSync(), engine_.resyncRemaining());
    Spielgang->setText(view.gear);
    Rueckmeldung->setText(view.text);
    // The label has a fixed size, so text too long for it is cut off there; the tooltip carries it
    // in full.
    Rueckmeldung->setToolTip(view.text);
    QPalette p = Rueckmeldung->palette();
    p.setColor(QPalette::WindowText, colourOf(view.tone));
    Rueckmeldung->setPalette(p);
    Spielgang->setVisible(view.shown);
    Rueckmeldung->setVisible(view.shown);
    // The main window's layout is fixed to its contents, so changing the client area from 355 to
    // 403 or back resizes the window with it.
    client_->setFixedSize(kClientWidth, kClientHeight + (view.shown ? kGameStripHeight : 0));
}

void TForm1::showClutch(std::optional<Gear> waiting) {
    if (waiting) {
        // Where that gear's own knob lies on the gate.
        QLabel* const knobs[] = {kn_r, kn_n, kn_1, kn_2, kn_3, kn_4, kn_5, kn_6};
        kn_wartet->move(knobs[static_cast<int>(*waiting)]->pos());
        kn_wartet->raise();
        // A gear that does not go in grinds: once per move, not at every poll.
        if (!kn_wartet->isVisible()) grind_ ? grind_() : QApplication::beep();
    }
    kn_wartet->setVisible(waiting.has_value());
    Kupplung->setVisible(waiting.has_value());
}

void TForm1::showAboveTop(std::optional<Gear> lever) {
    if (lever) {
        const int top = engine_.carGears().top();
        Autogaenge->setText(QStringLiteral("Auto: %1 Gänge").arg(top));
        Autogaenge->setToolTip(QStringLiteral("Das Auto hat %1 Gänge: der Hebel in %2 schaltet nicht, das Spiel "
                                              "bleibt in %1.").arg(top).arg(QString::fromStdString(textOf(*lever))));
    }
    Autogaenge->setVisible(lever.has_value());
}

void TForm1::useController(std::unique_ptr<korvanta::ButtonRead> device, const korvanta::GearButtons& buttons) {
    // "Lenkrad verbunden!" and what was missing are about this controller from now on.
    engine_.useController(std::move(device), buttons);
    // Another device or other buttons can change what is missing, so the line is worked out anew.
    // A text from setNotice is kept and shows again as soon as no button is missing.
    showNotice();
}

void TForm1::setNotice(const QString& text) {
    notice_ = text;
    showNotice();
}

void TForm1::showNotice() {
    // What is wrong with the controller now comes before what was wrong at start.
    const int missing = engine_.missingButton();
    // Zero means no button is missing. With button 3 missing the line reads "Lenkrad ohne Taste
    // 3!" and hides notice_ without erasing it.
    const QString text = missing ? QStringLiteral("Lenkrad ohne Taste %1!").arg(missing) : notice_;
    Meldung->setText(Meldung->fontMetrics().elidedText(text, Qt::ElideRight, Meldung->width()));
    Meldung->setToolTip(text);
    // The text alone does not make the line visible: showState decides between Meldung and
    // notConnected2, and that choice may just have changed.
    showState(engine_.state());
}

void TForm1::HilfeClick() {
    korvanta::ui::showHelp(*this);
}

void TForm1::UeberClick() {
    // Returns when the box is dismissed; its own event loop keeps handling events meanwhile, so
    // engine callbacks can still run while it is open.
    QMessageBox::about(this, QStringLiteral("Über Korvanta"), kAboutText);
}

// The menu item Beenden arrives here as well, because it calls close() instead of quitting
// directly.
void TForm1::closeEvent(QCloseEvent* event) {
    event->accept();
    // Closing the main window ends the run, also while the settings window is open.
    QCoreApplication::quit();
}
