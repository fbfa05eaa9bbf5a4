#pragma once
#include "erp/SQLCont.h"
#include "base/ui/Prompt.h"

#include <utility>

// Lets the ERP access tell its messages through the (scripted) prompt, as the
// program does, for the lifetime of the object.
class TScopedERPPrompt
{
public:
    TScopedERPPrompt() : m_previous(InstallMessageWindow(&AskByPrompt)) {}
    ~TScopedERPPrompt() { InstallMessageWindow(std::move(m_previous)); }

private:
    TAskUser m_previous;
};
