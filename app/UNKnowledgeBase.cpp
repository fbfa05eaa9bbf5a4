/*
 * Builds the help site's page addresses. The base is the address set here, else the data module's
 * help address, else a fixed default. It always ends in one '/' before the fixed path and the page
 * name.
 */
#include "app/UNKnowledgeBase.h"

#include "app/dmmain.h"
#include "settings/UNUrlOpener.h"

namespace {
// Set for tests; otherwise the data module's help-site address.
QString& OverrideAddress()
{
    // Empty until SetKnowledgeBaseAddress sets it; setting an empty string goes back to the data
    // module's address.
    static QString address;
    return address;
}
}

QString KnowledgeBaseAddress()
{
    QString base = OverrideAddress();
    if (base.isEmpty())
        base = DMMain && !DMMain->HelpBaseAddress.isEmpty() ? DMMain->HelpBaseAddress
                                                            : QStringLiteral("https://www.taxora.de");
    return base.endsWith('/') ? base : base + '/';
}

void SetKnowledgeBaseAddress(const QString& address)
{
    OverrideAddress() = address;
}

QString KnowledgeBasePageAddress(const QString& page)
{
    return KnowledgeBaseAddress() + QStringLiteral("knowledge/bellwyn/") + page;
}

bool OpenKnowledgeBasePage(const QString& page)
{
    return OpenWebPage(KnowledgeBasePageAddress(page));
}
