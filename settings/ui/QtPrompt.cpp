/*
 * Shows a modal message box with the given captions as buttons and returns the caption of the one
 * clicked, so callers compare strings rather than button codes.
 */
#include "settings/ui/QtPrompt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>

QString TQtPrompt::Ask(const QString& caption, const QString& text, TMsgDlgType type,
                       const QStringList& buttons)
{
    QMessageBox box(QApplication::activeWindow());
    // An empty caption falls back to the application's display name.
    box.setWindowTitle(caption.isEmpty() ? QApplication::applicationDisplayName() : caption);
    box.setText(text);
    switch (type) {
    case TMsgDlgType::Warning: box.setIcon(QMessageBox::Warning); break;
    case TMsgDlgType::Error: box.setIcon(QMessageBox::Critical); break;
    case TMsgDlgType::Information: box.setIcon(QMessageBox::Information); break;
    case TMsgDlgType::Confirmation: box.setIcon(QMessageBox::Question); break;
    case TMsgDlgType::Custom: box.setIcon(QMessageBox::NoIcon); break;
    }
    // No captions give a single OK button.
    const QStringList captions = buttons.isEmpty() ? QStringList{Btn::OK} : buttons;
    for (const QString& b : captions) {
        QMessageBox::ButtonRole role = QMessageBox::AcceptRole;
        // No and Cancel reject, Yes gets the yes role, and every other caption accepts.
        if (b == Btn::No || b == Btn::Cancel)
            role = QMessageBox::RejectRole;
        else if (b == Btn::Yes)
            role = QMessageBox::YesRole;
        box.addButton(b, role);
    }
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    // Mnemonic ampersands are stripped so the text matches the plain caption; no clicked button
    // gives an empty string.
    return clicked ? clicked->text().remove('&') : QString();
}
