#pragma once
#include "erp/SQLCont.h"
#include "settings/base/Prompt.h"

#include <utility>

// Lets the ERP access tell its messages through the (scripted) prompt, as the
// program does, for the lifetime of the object.
class TScopedERPPrompt
{
public:
    TScopedERPPrompt() : m_previous(InstallERPMessageWindow(&AskByPrompt)) {}
    ~TScopedERPPrompt() { InstallERPMessageWindow(std::move(m_previous)); }

private:
    TAskUser m_previous;
};
