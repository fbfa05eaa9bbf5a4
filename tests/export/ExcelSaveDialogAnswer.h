#pragma once
// Answers the save dialog of the Excel output ("ExcelSaveDialog") as soon as it is
// shown: with a file name, or by cancelling it when the name is empty.
#include "tests/support/FileDialogAnswer.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>
#include <functional>

inline void OnExcelSaveDialog(std::function<void(QFileDialog*)> action)
{
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            if (dialog && dialog->isVisible() && dialog->objectName() == "ExcelSaveDialog") {
                timer->stop();
                timer->deleteLater();
                action(dialog);
                return;
            }
        }
    });
    timer->start();
}

// Saves under the file name given.
inline void AnswerExcelSaveDialog(const QString& fileName)
{
    OnExcelSaveDialog([fileName](QFileDialog* dialog) { AnswerFileDialog(dialog, fileName); });
}
