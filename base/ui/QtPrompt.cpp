/*
 * Shows the message in a modal QMessageBox over the active window, with all texts translated. It
 * returns the untranslated caption of the button that was clicked.
 */
#include "base/ui/QtPrompt.h"

#include "base/ui/FormTranslator.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHash>
#include <QMessageBox>
#include <QPushButton>

QString TQtPrompt::Ask(const QString& caption, const QString& text, TMsgDlgType type,
                       const QStringList& buttons)
{
    QMessageBox box(QApplication::activeWindow());
    // The texts are German; with the English translation the user reads its texts,
    // while the answer stays the German caption of the chosen button.
    box.setWindowTitle(caption.isEmpty() ? QApplication::applicationDisplayName()
                                         : TFormTranslator::TranslateMessage(caption));
    box.setText(TFormTranslator::TranslateMessage(text));
    switch (type) {
    case TMsgDlgType::Warning: box.setIcon(QMessageBox::Warning); break;
    case TMsgDlgType::Error: box.setIcon(QMessageBox::Critical); break;
    case TMsgDlgType::Information: box.setIcon(QMessageBox::Information); break;
    case TMsgDlgType::Confirmation: box.setIcon(QMessageBox::Question); break;
    case TMsgDlgType::Custom: box.setIcon(QMessageBox::NoIcon); break;
    }
    // Maps each created button to the caption it was made from, so the translated label never
    // becomes the answer.
    QHash<QAbstractButton*, QString> answers;
    // An empty list still gets an OK button, so the box can be closed.
    const QStringList captions = buttons.isEmpty() ? QStringList{Btn::OK} : buttons;
    for (const QString& b : captions) {
        QMessageBox::ButtonRole role = QMessageBox::AcceptRole;
        // No and Cancel get the reject role and Yes the yes role; every other caption accepts.
        if (b == Btn::No || b == Btn::Cancel)
            role = QMessageBox::RejectRole;
        else if (b == Btn::Yes)
            role = QMessageBox::YesRole;
        answers.insert(box.addButton(TFormTranslator::TranslateMessage(b), role), b);
    }
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    // With no clicked button the answer is empty. A clicked button not in the map answers with its
    // text, mnemonic ampersands removed.
    return clicked ? answers.value(clicked, clicked->text().remove('&')) : QString();
}
