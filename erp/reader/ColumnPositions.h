#pragma once
// The positions of the columns a reader takes from every row of a statement.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

class TSQLCont;

// The columns a reader asks for in every row, found by name once for each
// statement text and then read by position: a look-up of the name for every
// field of every row costs more than the read of the value itself. A column
// the statement does not have (ERP generations differ in their columns) is
// read by its name, and so fails as it always did.
class TColumnPositions
{
public:
    // The columns, in the order of the caller's enum.
    explicit TColumnPositions(const QStringList& names);

    // Finds the columns in the result `cont` holds open, unless they were found
    // for its statement text already (a position holds for every open of the
    // same text). Call before reading the rows of an open statement.
    void Follow(const TSQLCont& cont);

    // The current row's value of column `column` (an index into the names).
    QString Str(const TSQLCont& cont, int column) const;
    qint64 LargeInt(const TSQLCont& cont, int column) const;
    // As TSQLCont::FieldAsInteger (a value that is no number logged under the column's name).
    qint32 Integer(const TSQLCont& cont, int column) const;
    // As TSQLCont::FieldAsFloat: 0 for NULL and a text that is no number.
    double Float(const TSQLCont& cont, int column) const;
    QDateTime DateTime(const TSQLCont& cont, int column) const;
    // As TSQLCont::FieldAsNumber and FieldIsNull.
    double Number(const TSQLCont& cont, int column, bool* ok) const;
    bool IsNull(const TSQLCont& cont, int column) const;
    const QString& Name(int column) const { return m_names.at(column); }

private:
    // The position of the column in the result of `cont`, -1 when it is to be
    // read by name (another container, or a column the statement lacks).
    int Position(const TSQLCont& cont, int column) const { return &cont == m_cont ? m_positions.at(column) : -1; }

    QStringList m_names;
    QVector<int> m_positions;
    // What the positions were found for: the container and its statement text.
    const TSQLCont* m_cont = nullptr;
    QStringList m_text;
};
