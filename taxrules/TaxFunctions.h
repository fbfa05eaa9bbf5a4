#pragma once
#include <QDateTime>
#include <QString>

class T_TaxData;
class TEUCheck;
struct TSalesReadSettings;

// Tax helpers shared by the country rules, the reader and the exports.

// Kinds of GetEUVatRate.
constexpr int EUVatStandard = 0;
constexpr int EUVatReduced = 20;
constexpr int EUVatSpecial = 21;

// VAT rate of an EU country in tenths of a percent on a date: kind 20 the
// reduced rate, 21 the special rate, anything else the standard rate. The
// rates follow the day of the date (the EU rate table's changes, Germany's
// lowered rates from 01.07.2020 up to 31.12.2020 among them). Codes not in
// the table give 0.
int GetEUVatRate(const QString& iso, int kind, const QDateTime& date);

// What the plausibility check of a position's VAT case notes (the read's checks word it).
enum class TTaxCaseNote { None, EUWithVatIdAndVat, EUWithoutVatIdAndNoVat, ThirdCountryWithVat };

// Plausibility check of one position's VAT case. note receives what it notes (or
// None). With the ERP setting "Order/IgnoreVATIDIfVATNot0" a VAT id on a
// taxed intra-EU sale is dropped: vatIdDropped becomes true, the case loses its
// VAT id and, for a sale inside one country, the "-EU" of its tax target.
// rate: the position's VAT rate in tenths of a percent.
void ClassifyTaxCase(TTaxCaseNote& note, T_TaxData& taxCase, const TEUCheck& euCheck, bool& vatIdDropped, int rate,
                     const TSalesReadSettings& settings);
// The same with the setting given.
void ClassifyTaxCase(TTaxCaseNote& note, T_TaxData& taxCase, const TEUCheck& euCheck, bool& vatIdDropped, int rate,
                     bool ignoreVatIdIfVatNot0);

// The VAT contained in a gross amount, in hundredths: rate × gross ÷ (rate + 1000),
// ties to even. rateTenths: the rate in tenths of a percent.
qint64 VatOfGrossHundredths(qint32 rateTenths, qint64 grossHundredths);
