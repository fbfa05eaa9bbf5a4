#pragma once
#include <QString>

// The Taxora service's knowledge base (the data module's help-site address
// unless set here), which the help buttons of the setup
// dialogs open: the base address followed by "knowledge/bellwyn/" and the page.
QString KnowledgeBaseAddress();
void SetKnowledgeBaseAddress(const QString& address);

// The full address of a page ("proxy", "jtl-einstellungen").
QString KnowledgeBasePageAddress(const QString& page);
// Opens the page in the default browser.
bool OpenKnowledgeBasePage(const QString& page);
