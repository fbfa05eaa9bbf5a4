#pragma once
#include <QDate>
#include <QString>
#include <QVector>

// One position of a document as the OSS engine sums it.
struct TOSSPosition
{
    double Steuer = 0;  // VAT rate in percent
    double Menge = 0;
    double PriceBrt = 0;
    QString Steuersatz; // tax key
};

// One routed document.
struct TOSSDocument
{
    QString ShipFrom;
    QString ShipTo;
    QString Currency;
    double Rate = 0; // currency units per euro
    QString DocNo;
    QString SecondNo;
    QDate Date;
    QString ErpKey;
    QString OwnVatId;
    qint32 CompanyId = 0;
    QVector<TOSSPosition> Positions;
};
