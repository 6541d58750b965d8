#include "ui/Style.h"

#include <QLabel>
#include <QWidget>

namespace korvanta::ui {

QFont windowFont() {
    QFont font;
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans Condensed"),
                      QStringLiteral("Liberation Sans Narrow"), QStringLiteral("Arial")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    return font;
}

void place(QWidget* control, const char* name, QRect geometry) {
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(geometry);
}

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

}  // namespace korvanta::ui
