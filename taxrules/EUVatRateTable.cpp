#include "taxrules/EUVatRateTable.h"

namespace {

const REUVat Rows[EUVatRateCount] = {
    {"BE", 210, 120, 60, 0, false},  {"BG", 200, 90, 0, 0, false},   {"DK", 250, 0, 0, 0, false},
    {"DE", 190, 70, 0, 0, false},    {"EE", 200, 90, 0, 0, false},   {"FI", 240, 140, 100, 0, false},
    {"FR", 200, 100, 55, 21, false}, {"GR", 240, 130, 60, 0, false}, {"IE", 230, 135, 90, 48, false},
    {"IT", 220, 100, 50, 40, false}, {"HR", 250, 130, 50, 0, false}, {"LV", 210, 120, 50, 0, false},
    {"LT", 210, 90, 50, 0, false},   {"LU", 170, 80, 30, 140, false}, {"MT", 180, 70, 50, 0, false},
    {"NL", 210, 90, 0, 0, false},    {"AT", 200, 130, 100, 0, false}, {"PL", 230, 80, 50, 0, false},
    {"PT", 230, 130, 60, 0, false},  {"RO", 190, 90, 50, 0, false},  {"SE", 250, 120, 60, 0, false},
    {"SK", 200, 100, 0, 0, false},   {"SI", 220, 95, 50, 0, false},  {"ES", 210, 100, 40, 0, false},
    {"CZ", 210, 150, 100, 0, false}, {"HU", 270, 180, 50, 0, false}, {"XI", 200, 50, 0, 0, false},
    {"CY", 190, 90, 50, 0, false},
};

} // namespace

const REUVat* EUVatRateTable()
{
    return Rows;
}

const REUVat* FindEUVatRate(const QString& iso)
{
    for (const REUVat& row : Rows)
        if (iso == QLatin1String(row.ISO))
            return &row;
    return nullptr;
}
