#pragma once
#include <QString>

// The language of the user interface.
class TGloLanguage
{
public:
    TGloLanguage(const QString& englishName, bool english) : EnglishName(englishName), English(english) {}
    QString EnglishName;
    bool English = false;
};
