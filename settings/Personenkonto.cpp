#include "settings/Personenkonto.h"

TPersonenkonto::TPersonenkonto(int kind)
{
    if (kind == 1) {
        customer_account_default = QStringLiteral("79000");
        customer_account_plus = 0;
    } else {
        customer_account_default = QStringLiteral("65000");
        customer_account_plus = 10000;
    }
    DetailsIndicator = QStringLiteral("1");
}

qint64 DefaultCollectiveDebtorAccount(int extension)
{
    qint64 account = 65000;
    if (extension >= 1 && extension <= 4) {
        for (int i = 0; i < extension; ++i)
            account *= 10;
    }
    return account;
}
