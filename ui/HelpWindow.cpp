#include "ui/HelpWindow.h"

#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ui/ChoiceStore.h"
#include "ui/NotificationArea.h"
#ifdef __linux__
#include "platform/linux/KeySink.h"
#endif

namespace korvanta::ui {

namespace {

QString listHtml(const QStringList& lines) {
    static const QRegularExpression marker(QStringLiteral("^(\\d+\\.|-) "));
    const bool ordered = lines.first().front().isDigit();
    QStringList items;
    for (const QString& line : lines) {
        const QRegularExpressionMatch m = marker.match(line);
        if (m.hasMatch())
            items.append(line.mid(m.capturedLength()).trimmed());
        else if (!items.isEmpty())
            items.last() += QLatin1Char(' ') + line.trimmed();
    }
    QString html = QLatin1String(ordered ? "<ol>" : "<ul>");
    for (const QString& item : items) html += QStringLiteral("<li>%1</li>").arg(item.toHtmlEscaped());
    return html + QLatin1String(ordered ? "</ol>" : "</ul>");
}

// On Linux: how to allow /dev/uinput, with the command the start-up notice gives, and the
// Arduino's serial port.
QString uinputHtml() {
#ifdef __linux__
    using namespace korvanta::platform::linux_keys;
    const auto text = [](std::string_view s) { return QString::fromUtf8(s.data(), s.size()).toHtmlEscaped(); };
    return QStringLiteral(
               "<h3>Tastendrücke unter Linux</h3>"
               "<p>Korvanta tippt über die virtuelle Tastatur /dev/uinput; deren Tasten erreichen jedes "
               "Programm, auch native Wayland-Spiele. Geht das nicht, tippt es über XTest, das nur "
               "X11-Programme erreicht (auch Spiele unter Wine oder Proton). Das Korvanta-Paket erlaubt "
               "/dev/uinput mit der udev-Regel %1. Ohne Paket legen Sie als root die Datei "
               "/etc/udev/rules.d/%1 mit dieser Zeile an:</p><p><code>%2</code></p>"
               "<p>Dann laden Sie Regel und Modul und starten Korvanta neu (falls es dann noch nicht "
               "geht: ab- und wieder anmelden):</p><p><code>%3</code></p>"
               "<p>Den COM-Port des Arduino (/dev/ttyACM0 ist COM-Port 1, sonst /dev/ttyUSB0) öffnet "
               "Korvanta, wenn Ihr Benutzer in der Gruppe dialout ist:</p>"
               "<p><code>sudo adduser $USER dialout</code></p><p>Danach ab- und wieder anmelden.</p>")
        .arg(text(kUinputRuleFileName), text(kUinputRule), text(kUinputLoadCommand));
#else
    return {};
#endif
}

}  // namespace

QString guideHtml(const QString& text) {
    QString html;
    static const QRegularExpression blank(QStringLiteral("\\n\\s*\\n"));
    static const QRegularExpression underline(QStringLiteral("^-+$"));
    static const QRegularExpression listStart(QStringLiteral("^(\\d+\\.|-) "));
    for (const QString& paragraph : text.split(blank, Qt::SkipEmptyParts)) {
        const QStringList lines = paragraph.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (lines.isEmpty()) continue;
        if (lines.size() == 2 && underline.match(lines[1].trimmed()).hasMatch())
            html += QStringLiteral("<h3>%1</h3>").arg(lines[0].trimmed().toHtmlEscaped());
        else if (lines.first().startsWith(QLatin1String("    ")))
            html += QStringLiteral("<p><code>%1</code></p>").arg(paragraph.trimmed().toHtmlEscaped());
        else if (listStart.match(lines.first()).hasMatch())
            html += listHtml(lines);
        else {
            QStringList words;
            for (const QString& line : lines) words.append(line.trimmed());
            html += QStringLiteral("<p>%1</p>").arg(words.join(QLatin1Char(' ')).toHtmlEscaped());
        }
    }
    return html;
}

QString guideText() {
    QFile file(QStringLiteral(":/korvanta/Anleitung.txt"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

HelpWindow::HelpWindow(const QString& settingsLocation, QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(QStringLiteral("Hilfe"));
    Anleitung = new QLabel;
    Anleitung->setObjectName(QStringLiteral("Anleitung"));
    Anleitung->setTextFormat(Qt::RichText);
    Anleitung->setWordWrap(true);
    Anleitung->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    Anleitung->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    Anleitung->setContentsMargins(12, 8, 12, 12);
    Anleitung->setText(guideHtml(guideText().replace(QLatin1String(kSettingsPlace), settingsLocation)) +
                       uinputHtml());
    auto* scroll = new QScrollArea;
    scroll->setWidget(Anleitung);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
    resize(560, 520);
}

void showHelp(QWidget& owner) {
    auto* window = owner.findChild<HelpWindow*>(QString(), Qt::FindDirectChildrenOnly);
    if (!window) window = new HelpWindow(ChoiceStore().location(), &owner);
    showInFront(*window);
}

}  // namespace korvanta::ui
