/*
 * Holds the values an order is searched by and normalises them on the way in, by the rules given
 * to the constructor. Customer numbers are cut from a 1-based start position and may be reduced by
 * KeepDigits. Invoice and voucher numbers, and order numbers when the rules also apply to them,
 * are cut from a start, truncated to a maximum length and may be reduced by KeepDigits. A rate of
 * zero is stored as 1.
 */
#include "erp/reader/CSearchOrderData.h"

#include "base/COMObj.h"

TCSearchOrderData::TCSearchOrderData(int customerNoStart, bool customerNoDigitsOnly, int docNoStart,
                                     int docNoMaxLength, bool docNoDigitsOnly, bool rulesAlsoForOrderNo)
    : m_customerNoStart(customerNoStart)
    , m_customerNoDigitsOnly(customerNoDigitsOnly)
    , m_docNoStart(docNoStart)
    , m_docNoMaxLength(docNoMaxLength)
    , m_docNoDigitsOnly(docNoDigitsOnly)
    , m_rulesAlsoForOrderNo(rulesAlsoForOrderNo)
{
}

void TCSearchOrderData::Setkurs(double value)
{
    m_kurs = value == 0.0 ? 1.0 : value;
}

void TCSearchOrderData::SetKDNAME(const QString& value)
{
    m_kdname = value;
}

void TCSearchOrderData::SetCUSTNO(const QString& value)
{
    m_custno = value;
    // The start is 1-based: with a start of 3, "KD12345" becomes "12345". Zero or less leaves the
    // number as it is.
    if (m_customerNoStart > 0)
        m_custno = m_custno.mid(m_customerNoStart - 1, 100);
    if (m_customerNoDigitsOnly)
        m_custno = KeepDigits(m_custno, false);
}

void TCSearchOrderData::SetRECHNO(const QString& value)
{
    // An empty number stays empty without going through the rules.
    m_rechno = value.isEmpty() ? value : NormaliseDocNo(value);
}

void TCSearchOrderData::SetVOUCHERNO(const QString& value)
{
    m_voucherno = value.isEmpty() ? value : NormaliseDocNo(value);
}

void TCSearchOrderData::SetORDERNO(const QString& value)
{
    m_orderno = (!value.isEmpty() && m_rulesAlsoForOrderNo) ? NormaliseDocNo(value) : value;
}

// The steps run in this order. With a start of 2 and a maximum length of 5, "AB12-345" first
// becomes "B12-345", then "B12-3", and KeepDigits runs last when asked for.
QString TCSearchOrderData::NormaliseDocNo(const QString& value) const
{
    QString result = value;
    if (m_docNoStart > 0)
        result = result.mid(m_docNoStart - 1, 100);
    if (m_docNoMaxLength > 0)
        result = result.left(m_docNoMaxLength);
    if (m_docNoDigitsOnly)
        result = KeepDigits(result, false);
    return result;
}
