/*
 * Gives the process a single set of shell hooks, built on first use.
 */
#include "erp/ShellServices.h"

TShellServices& ShellServices()
{
    static TShellServices services;
    return services;
}
