/*
 * Builds a bold caption label from the label's own font, optionally with an objectName.
 */
#include "base/ui/Divider.h"

#include <QFont>
#include <QLabel>

QLabel* Divider(const QString& caption, QWidget* parent, const QString& name)
{
    auto* l = new QLabel(caption, parent);
    if (!name.isEmpty())
        l->setObjectName(name);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}
