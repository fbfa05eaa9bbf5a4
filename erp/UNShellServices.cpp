/*
 * Gives the program one TShellServices, created on first use.
 */
#include "erp/UNShellServices.h"

TShellServices& ShellServices()
{
    static TShellServices services;
    return services;
}
