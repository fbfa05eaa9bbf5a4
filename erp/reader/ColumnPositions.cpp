/*
 * Reads the fields of a statement's current row by a column position found once, or by the
 * column's name when there is none. Follow must run after the statement opens and before its rows
 * are read: it records the container's address and statement text. Every typed getter asks
 * Position, which gives -1 for any other container, and then reads by name. The positions stay
 * until Follow sees another text or an inactive container.
 */
#include "erp/reader/ColumnPositions.h"

#include "erp/sql/SQLCont.h"

// Every position starts at -1, so each column reads by name until Follow has run.
TColumnPositions::TColumnPositions(const QStringList& names)
    : m_names(names), m_positions(m_names.size(), -1)
{
}

void TColumnPositions::Follow(const TSQLCont& cont)
{
    const QStringList text = cont.SQL();
    // The same text again mostly shares its lines with the copy kept: then the
    // lines need no compare.
    if (m_cont == &cont && text.size() == m_text.size()
        && (text.constData() == m_text.constData() || text == m_text))
        return;
    // The positions are reset before the activity check, so an inactive container leaves every
    // column read by name.
    m_positions.fill(-1);
    m_cont = nullptr;
    m_text.clear();
    if (!cont.Active())
        return;
    for (qsizetype i = 0; i < m_names.size(); ++i) {
        // One try per column: a column the statement lacks keeps -1 without stopping the search
        // for the others.
        try {
            m_positions[i] = cont.FieldIndex(m_names.at(i));
        } catch (const ESQLContError&) {
            // Not in this statement: read by name, which fails as before.
        }
    }
    // The container and text are recorded only after all columns are looked up, so the shortcut
    // above never skips a search that did not finish.
    m_cont = &cont;
    m_text = text;
}

QString TColumnPositions::Str(const TSQLCont& cont, int column) const
{
    const int position = Position(cont, column);
    return position >= 0 ? cont.FieldAsStringAt(position) : cont.FieldAsString(m_names.at(column));
}

qint64 TColumnPositions::LargeInt(const TSQLCont& cont, int column) const
{
    const int position = Position(cont, column);
    return position >= 0 ? cont.FieldAsLargeIntAt(position) : cont.FieldAsLargeInt(m_names.at(column));
}

qint32 TColumnPositions::Integer(const TSQLCont& cont, int column) const
{
    const int position = Position(cont, column);
    const QString& name = m_names.at(column);
    return position >= 0 ? cont.FieldAsIntegerAt(position, name) : cont.FieldAsInteger(name);
}

double TColumnPositions::Float(const TSQLCont& cont, int column) const
{
    const int position = Position(cont, column);
    bool ok = false;
    return position >= 0 ? cont.FieldAsNumberAt(position, &ok) : cont.FieldAsFloat(m_names.at(column));
}

QDateTime TColumnPositions::DateTime(const TSQLCont& cont, int column) const
{
    const int position = Position(cont, column);
    return position >= 0 ? cont.FieldAsDateTimeAt(position) : cont.FieldAsDateTime(m_names.at(column));
}

double TColumnPositions::Number(const TSQLCont& cont, int column, bool* ok) const
{
    const int position = Position(cont, column);
    return position >= 0 ? cont.FieldAsNumberAt(position, ok) : cont.FieldAsNumber(m_names.at(column), ok);
}

bool TColumnPositions::IsNull(const TSQLCont& cont, int column) const
{
    const int position = Position(cont, column);
    return position >= 0 ? cont.FieldIsNullAt(position) : cont.FieldIsNull(m_names.at(column));
}
