#pragma once
#include "base/ui/Prompt.h"

// The prompt service of the program: a modal QMessageBox with German buttons.
class TQtPrompt : public IPrompt
{
public:
    QString Ask(const QString& caption, const QString& text, TMsgDlgType type,
                const QStringList& buttons) override;
};
