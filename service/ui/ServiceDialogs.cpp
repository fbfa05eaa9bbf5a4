#include "service/ui/ServiceDialogs.h"

#include "base/Progress.h"
#include "service/ChangeLog.h"
#include "service/ui/MDLAutoUpdateRequest.h"
#include "service/ui/UserMessagePrompt.h"
#include "base/ui/MDLHinweis.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

namespace {
bool g_serviceDialogs = false;
}

void InstallServiceDialogs()
{
    g_serviceDialogs = true;
}

void GiveServiceDialogs(TChangeLog& changeLog)
{
    if (!g_serviceDialogs)
        return;
    changeLog.Messages = PromptUserMessages();
    changeLog.NewProgress = &CreateProgress;
    TChangeLogDialogs& d = changeLog.Dialogs;
    d.ShowUpdateNotice = [](TChangeLog& changeLog, const QString& message) {
        TMDLAutoUpdateRequest notice(changeLog, QApplication::activeWindow());
        notice.SetNotice(message, changeLog.AutoSearch);
        notice.exec();
        return notice.AutoSearch();
    };
    d.ShowVirusScannerHint = [] {
        TMDLHinweis hint(QApplication::activeWindow());
        hint.resize(hint.width(), 310);
        hint.SetHint(QObject::tr("Software Update"), UpdateVirusScannerHintText(),
                     UpdateHelpAddress(QStringLiteral("#probleme_beim_update")));
        hint.SetButtonWidth(252);
        hint.exec();
    };
}
