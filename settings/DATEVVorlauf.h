#pragma once
#include "settings/GloXML.h"

class TXMLConfig;

// Forerun data of the accounting system: consultant and client numbers, the
// length of the ledger accounts and the data of the older transfer format.
// Kept below "<Client>/DATEV/forerun/"; the member initialisers are the
// defaults (a missing key gives them).
class TDATEVVorlauf : public TGloXML
{
public:
    static constexpr qint32 cDefaultConsultantNo = 29098;

    qint32 consultant_no = cDefaultConsultantNo;
    QString consultant_name;
    qint32 client_no = 1;
    QString volume_no;
    QString accounting_no = QStringLiteral("001");
    QString DFV = QStringLiteral("9");
    // Stored scrambled.
    QString Password;
    // Digits of the ledger accounts beyond four: 0 to 4 for accounts of 4 to 8
    // digits (personal accounts have one digit more).
    qint32 VersionAttribute = 0;

    // Base is "<Client>/DATEV".
    void Load(const TXMLConfig& config, const QString& base);
    void Save(TXMLConfig& config, const QString& base) const;

    bool operator==(const TDATEVVorlauf&) const = default;
};
