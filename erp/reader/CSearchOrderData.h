#pragma once
#include <QString>

// Document and customer numbers of one document, normalised as they are assigned.
class TCSearchOrderData
{
public:
    TCSearchOrderData(int customerNoStart, bool customerNoDigitsOnly, int docNoStart, int docNoMaxLength,
                      bool docNoDigitsOnly, bool rulesAlsoForOrderNo);

    double kurs() const { return m_kurs; }
    void Setkurs(double value);
    QString KDNAME() const { return m_kdname; }
    void SetKDNAME(const QString& value);
    QString CUSTNO() const { return m_custno; }
    void SetCUSTNO(const QString& value);
    QString RECHNO() const { return m_rechno; }
    void SetRECHNO(const QString& value);
    QString VOUCHERNO() const { return m_voucherno; }
    void SetVOUCHERNO(const QString& value);
    QString ORDERNO() const { return m_orderno; }
    void SetORDERNO(const QString& value);

    // From the start position at most 100 characters, then at most the maximum
    // length, then (when set) only the digits.
    QString NormaliseDocNo(const QString& value) const;

private:
    int m_customerNoStart;
    bool m_customerNoDigitsOnly;
    int m_docNoStart;
    int m_docNoMaxLength;
    bool m_docNoDigitsOnly;
    bool m_rulesAlsoForOrderNo;
    double m_kurs = 0.0;
    QString m_kdname;
    QString m_custno;
    QString m_rechno;
    QString m_voucherno;
    QString m_orderno;
};
