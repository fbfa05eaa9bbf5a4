#pragma once
#include <QString>

// The service's web site: the help pages and the knowledge base live below it.
// "https://www.taxora.de" unless set (tests point it elsewhere).
QString ServiceBaseAddress();
void SetServiceBaseAddress(const QString& address);

// The knowledge base, which the help buttons of the setup dialogs open: the
// base address with a "/" at its end.
QString KnowledgeBaseAddress();

// The full address of a page ("proxy", "jtl-einstellungen"): the base address
// followed by "knowledge/bellwyn/" and the page.
QString KnowledgeBasePageAddress(const QString& page);
// Opens the page in the default browser.
bool OpenKnowledgeBasePage(const QString& page);
