/*
 * Defines the proxy settings' load and save with empty bodies, so nothing is read or written.
 */
#include "settings/UNGloHttp.h"

#include "settings/UNXMLConfigFile.h"

void TGloHttp::Load(const TXMLConfig&, const QString&)
{
}

void TGloHttp::Save(TXMLConfig&, const QString&) const
{
}
