#pragma once

#include <QHash>
#include <functional>

// How a timer reaches the progress row it moves: rows are registered under a key by the
// view that shows them and removed when the view goes. An update for a key without a row
// (the dialog was closed) is dropped.
class ProgressRows
{
public:
    using Update = std::function<void(double percent)>;

    // A key no row has had before.
    int newKey() { return ++m_lastKey; }
    void add(int key, Update update) { m_rows.insert(key, std::move(update)); }
    void remove(int key) { m_rows.remove(key); }
    void clear() { m_rows.clear(); }
    bool contains(int key) const { return m_rows.contains(key); }
    // Moves the row; false when there is none.
    bool update(int key, double percent) const
    {
        const auto it = m_rows.constFind(key);
        if (it == m_rows.cend())
            return false;
        (*it)(percent);
        return true;
    }

private:
    QHash<int, Update> m_rows;
    int m_lastKey = 0;
};
