#pragma once
// Answers a file dialog of the program as a user does: types the full name into
// the name field (the file list that loads in the background cannot change it
// any more) and accepts; a dialog that stays open after that is cancelled.
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QString>

inline void AnswerFileDialog(QFileDialog* dialog, const QString& fileName)
{
    if (auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit"))
        edit->setText(fileName);
    else
        dialog->selectFile(fileName);
    static_cast<QDialog*>(dialog)->accept();
    if (dialog->isVisible())
        static_cast<QDialog*>(dialog)->reject();
}
