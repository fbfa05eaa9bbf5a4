#include "app/UNKnowledgeBase.h"

#include "settings/UNUrlOpener.h"

namespace {
QString& BaseAddress()
{
    static QString address = QStringLiteral("https://www.taxora.de/");
    return address;
}
}

QString KnowledgeBaseAddress()
{
    return BaseAddress();
}

void SetKnowledgeBaseAddress(const QString& address)
{
    BaseAddress() = address.endsWith('/') ? address : address + '/';
}

QString KnowledgeBasePageAddress(const QString& page)
{
    return KnowledgeBaseAddress() + QStringLiteral("knowledge/bellwyn/") + page;
}

bool OpenKnowledgeBasePage(const QString& page)
{
    return OpenWebPage(KnowledgeBasePageAddress(page));
}
