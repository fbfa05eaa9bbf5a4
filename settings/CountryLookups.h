#pragma once
#include <QString>

// Country lookups of the export writers and the VAT check over the 110-row
// country table.

// A vehicle registration code to its ISO code. The trimmed code is looked up when it
// is shorter than two characters, exactly three characters long, or force is set
// (exact match, letter case included, first row wins); otherwise, and when no row
// matches, the trimmed code comes back unchanged.
QString VehicleCodeToISOIfShort(const QString& code, bool force);

// The German name of a country by its ISO code (trimmed, exact, first row wins);
// the trimmed code itself when no row matches.
QString ISOToCountryName(const QString& isoCode);
