#pragma once
#include "settings/GloXML.h"

// Base of settings sections that address their keys through a prefix.
class TGloBaseClass : public TGloXML
{
public:
    explicit TGloBaseClass(const QString& section) : Section(section) {}

    QString Section;
    // Set by the owner before reading or writing; a path ending in "/".
    QString Prefix;

    QString KeyPath(const QString& key) const { return Prefix + key + QStringLiteral("/Value"); }
};
