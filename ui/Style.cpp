/*
 * Gives windows a common look: a small font, controls named and placed at fixed pixel positions,
 * labels that grow when their text needs more room, and white bands.
 */
#include "ui/Style.h"

#include <QFrame>
#include <QLabel>
#include <QPalette>
#include <QWidget>

namespace korvanta::ui {

QFont windowFont() {
    QFont font;
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans Condensed"),
                      QStringLiteral("Liberation Sans Narrow"), QStringLiteral("Arial")});
    font.setStyleHint(QFont::SansSerif);
    // Pixels, not points, keep the text in proportion to the pixel geometries passed to place.
    font.setPixelSize(11);
    return font;
}

void place(QWidget* control, const char* name, QRect geometry) {
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(geometry);
}

// Text, font and word wrap must be set beforehand, since the label is measured only here.
void placeLabel(QLabel* label, const char* name, QRect geometry) {
    place(label, name, geometry);
    if (!label->wordWrap()) {
        const int wanted = label->sizeHint().width();
        if (wanted > geometry.width()) label->resize(wanted, geometry.height());
    } else {
        // A wrapped label keeps its width and grows downwards to show its last line.
        const int wanted = label->heightForWidth(geometry.width());
        if (wanted > geometry.height()) label->resize(geometry.width(), wanted);
    }
}

QFrame* whiteBand(QWidget* parent, const char* name, QRect geometry) {
    auto* band = new QFrame(parent);
    // Without this a child frame leaves its background unpainted and the white would not show.
    band->setAutoFillBackground(true);
    QPalette p = band->palette();
    p.setColor(QPalette::Window, Qt::white);
    band->setPalette(p);
    place(band, name, geometry);
    return band;
}

}  // namespace korvanta::ui
