#include "erp/RowValues.h"

#include <QHash>

#include <memory>

// A table layout and the column of each name met so far. The layout keeps a
// reference to its columns, and each name slot to its text: no other layout
// or text can lie where they lie while they are kept.
struct TRowValues::TLayout
{
    TTableFieldDefs Fields;
    QHash<QString, int> ByName; // upper-cased name -> column
    struct TNameColumn
    {
        QString Name;
        int Column = -1;
    };
    mutable QHash<const QChar*, TNameColumn> ByText;

    int Column(const QString& name) const
    {
        const auto it = ByText.constFind(name.constData());
        if (it != ByText.constEnd() && it->Name.size() == name.size())
            return it->Column;
        const int column = ByName.value(name.trimmed().toUpper(), -1);
        // Names built anew for every row would fill the slots: they start again then.
        if (ByText.size() >= 4096)
            ByText.clear();
        ByText.insert(name.constData(), {name, column});
        return column;
    }
};

namespace {

// The key of every empty layout.
const void* EmptyKey()
{
    static const int key = 0;
    return &key;
}

} // namespace

TRowValues::TRowValues() = default;

TRowValues::TRowValues(const TTableFieldDefs& layout)
{
    // The layouts of this thread by where their columns lie; kept while the thread runs.
    thread_local QHash<const void*, std::shared_ptr<const TLayout>> layouts;
    const void* key = layout.isEmpty() ? EmptyKey() : static_cast<const void*>(layout.constData());
    std::shared_ptr<const TLayout>& known = layouts[key];
    if (!known) {
        auto made = std::make_shared<TLayout>();
        made->Fields = layout;
        for (int i = 0; i < layout.size(); ++i)
            made->ByName.insert(layout.at(i).Name.trimmed().toUpper(), i);
        known = std::move(made);
    }
    m_layout = known.get();
    m_names.resize(layout.size());
    m_values.resize(layout.size());
}

const TTableFieldDefs& TRowValues::Layout() const
{
    static const TTableFieldDefs none;
    return m_layout ? m_layout->Fields : none;
}

int TRowValues::Column(const QString& name) const
{
    return m_layout ? m_layout->Column(name) : -1;
}

void TRowValues::insert(const QString& name, const QVariant& value)
{
    const int column = Column(name);
    if (column >= 0) {
        QString& given = m_names[column];
        if (given.isNull())
            ++m_given;
        given = name;
        m_values[column] = value;
        return;
    }
    for (TOther& other : m_other) {
        if (other.Name == name) {
            other.Value = value;
            return;
        }
    }
    m_other.append({name, value});
}

QVariant TRowValues::value(const QString& name, const QVariant& defaultValue) const
{
    const int column = Column(name);
    if (column >= 0)
        return m_names.at(column).isNull() ? defaultValue : m_values.at(column);
    for (const TOther& other : m_other)
        if (other.Name == name)
            return other.Value;
    return defaultValue;
}

bool TRowValues::contains(const QString& name) const
{
    const int column = Column(name);
    if (column >= 0)
        return !m_names.at(column).isNull();
    for (const TOther& other : m_other)
        if (other.Name == name)
            return true;
    return false;
}
