#pragma once
#include "settings/AbrechZeitraum.h"

#include <QByteArray>
#include <QString>
#include <memory>

// Describes one export batch: its source kind, its name and its accounting period.
// The data module holds two, "Belege" (sales documents) and "Einkauf" (purchases).
class TFibuPaymentData
{
public:
    TFibuPaymentData(qint32 sourceKind, const QByteArray& name, const QString& nameW);
    ~TFibuPaymentData();
    TFibuPaymentData(const TFibuPaymentData&) = delete;
    TFibuPaymentData& operator=(const TFibuPaymentData&) = delete;

    qint32 SourceKind = 0;
    QByteArray Name;
    QString NameW;
    QString Text;
    // Owned for the descriptor's whole life.
    std::unique_ptr<TAbrechZeitraum> Period;
    qint32 Counter = 0;
};

// The source kind of both batch descriptors of the data module.
constexpr qint32 FibuPaymentSourceKind = 57;

// Country lookups of the export writers over the 110-row country table.

// A vehicle registration code to its ISO code. The trimmed code is looked up when it
// is shorter than two characters, exactly three characters long, or force is set
// (exact match, letter case included, first row wins); otherwise, and when no row
// matches, the trimmed code comes back unchanged.
QString VehicleCodeToISOIfShort(const QString& code, bool force);

// The German name of a country by its ISO code (trimmed, exact, first row wins);
// the trimmed code itself when no row matches.
QString ISOToCountryName(const QString& isoCode);
