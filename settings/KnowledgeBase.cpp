/*
 * Keeps one process-wide base address for the service's web site in a function-local static and
 * builds knowledge-base page addresses from it. Setting an empty address restores the built-in
 * default.
 */
#include "settings/KnowledgeBase.h"

#include "base/UrlOpener.h"

namespace {
QString& BaseAddress()
{
    static QString address = QStringLiteral("https://www.taxora.de");
    return address;
}
}

QString ServiceBaseAddress()
{
    return BaseAddress();
}

void SetServiceBaseAddress(const QString& address)
{
    BaseAddress() = address.isEmpty() ? QStringLiteral("https://www.taxora.de") : address;
}

QString KnowledgeBaseAddress()
{
    const QString base = ServiceBaseAddress();
    // The slash is added only when missing, so a base set with or without a trailing "/" gives the
    // same page addresses.
    return base.endsWith('/') ? base : base + '/';
}

QString KnowledgeBasePageAddress(const QString& page)
{
    return KnowledgeBaseAddress() + QStringLiteral("knowledge/bellwyn/") + page;
}

bool OpenKnowledgeBasePage(const QString& page)
{
    return OpenWebPage(KnowledgeBasePageAddress(page));
}
