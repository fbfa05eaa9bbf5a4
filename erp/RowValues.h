#pragma once
#include "erp/TableFieldDefs.h"

#include <QList>
#include <QString>
#include <QVariant>

// The values of one store row as a reader gathers them before the row is
// written (TOrderTables::AppendValues): by column name, kept at the column's place
// in the table layout the row was made for. A reader sets about a hundred
// values per document; a name is found by where its text lies (a literal's
// text never moves), so setting a value costs no comparison of texts and no
// allocation once the name was met.
//
// Names are matched as the store matches them: without regard to case and
// surrounding blanks. A name the layout does not hold is kept as given, and
// the store refuses it when the row is written.
class TRowValues
{
public:
    // A row of no layout (every name is one the layout does not hold).
    TRowValues();
    explicit TRowValues(const TTableFieldDefs& layout);

    // Sets the value of a column; a later value of the same column replaces it.
    void insert(const QString& name, const QVariant& value);
    // The value set for a column; `defaultValue` when none was set.
    QVariant value(const QString& name, const QVariant& defaultValue = QVariant()) const;
    bool contains(const QString& name) const;
    bool isEmpty() const { return m_given == 0 && m_other.isEmpty(); }

    // The layout's columns, and per column the name it was set under (null: not set) and its value.
    const TTableFieldDefs& Layout() const;
    qsizetype ColumnCount() const { return m_names.size(); }
    const QString& NameAt(qsizetype column) const { return m_names.at(column); }
    const QVariant& ValueAt(qsizetype column) const { return m_values.at(column); }
    // The values set under names the layout does not hold, in the order they were set.
    struct TOther
    {
        QString Name;
        QVariant Value;
    };
    const QList<TOther>& Other() const { return m_other; }

    // The layout's key: rows made for the same layout share it.
    const void* LayoutKey() const { return m_layout; }

private:
    struct TLayout;
    int Column(const QString& name) const;

    const TLayout* m_layout = nullptr;
    QList<QString> m_names;
    QList<QVariant> m_values;
    int m_given = 0;
    QList<TOther> m_other;
};
