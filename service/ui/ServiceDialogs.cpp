#include "service/ui/ServiceDialogs.h"

#include "service/ChangeLog.h"
#include "service/ui/MDLAutoUpdateRequest.h"
#include "settings/ui/MDLHinweis.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

void InstallServiceDialogs()
{
    TChangeLogDialogs& d = ChangeLogDialogs();
    d.ShowUpdateNotice = [](TChangeLog& changeLog, const QString& message) {
        TMDLAutoUpdateRequest notice(changeLog, QApplication::activeWindow());
        notice.CBAutoUpdate->setChecked(changeLog.AutoSearch);
        notice.LMessage->setText(message);
        notice.exec();
        return notice.CBAutoUpdate->isChecked();
    };
    d.ShowVirusScannerHint = [] {
        TMDLHinweis hint(QApplication::activeWindow());
        hint.resize(hint.width(), 310);
        hint.LHeadline->setText(QObject::tr("Software Update"));
        hint.LText->setText(UpdateVirusScannerHintText());
        hint.BBOK->setFixedWidth(252);
        hint.BBHelp->setFixedWidth(252);
        hint.BBHelp->setVisible(true);
        hint.HelpAddress = UpdateHelpAddress(QStringLiteral("#probleme_beim_update"));
        hint.exec();
    };
}
