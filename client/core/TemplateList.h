#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// A list of cover-sheet or enclosure templates as the forms show it: display text and template id
// per item (the pseudo ids -5 and -4 head the lists).
class TTemplateList
{
public:
    struct TItem
    {
        QString Text;
        int ID = 0;
    };

    void Clear() { m_items.clear(); }
    void Add(const QString &text, int id) { m_items.append({text, id}); }
    int Count() const { return int(m_items.size()); }
    const TItem &At(int index) const { return m_items.at(index); }
    // Position of the first item with that id, -1 when none carries it.
    int IndexOfId(int id) const
    {
        for (int i = 0; i < m_items.size(); ++i)
            if (m_items[i].ID == id)
                return i;
        return -1;
    }
    QStringList Texts() const
    {
        QStringList texts;
        for (const TItem &item : m_items)
            texts.append(item.Text);
        return texts;
    }

private:
    QList<TItem> m_items;
};
