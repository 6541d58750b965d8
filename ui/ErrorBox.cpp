#include "ui/ErrorBox.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QTimer>

namespace korvanta::ui {

QString errorText(const std::string& message) {
    return QString::fromStdString(message) + QLatin1Char('.');
}

void showErrorLater(const std::string& message) {
    const QString text = errorText(message);
    QTimer::singleShot(0, QCoreApplication::instance(), [text] {
        auto* box = new QMessageBox(QMessageBox::Critical, kApplicationTitle, text, QMessageBox::Ok);
        box->setObjectName(QStringLiteral("ErrorBox"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        // Modal for the user, without a nested loop: the timers keep their beat.
        box->setWindowModality(Qt::ApplicationModal);
        box->show();
    });
}

}  // namespace korvanta::ui
