#pragma once

#include <QBoxLayout>
#include <QList>
#include <functional>

namespace vesk {

// The rows of a list shown in a pane, kept in place: a row is made when the list grows past the rows there are and
// dropped only when the list shrinks; every other change fills the rows there are with the new items. A row that
// has the focus, or a button under the pointer, stays the same widget through a change of its text.
// `Row` is a widget with `fill(const Item&)`.
template <typename Row>
class RowColumn {
public:
    using Make = std::function<Row*()>;

    // The rows go into `layout` from `at` on, in order; `make` makes one (parented by the caller).
    RowColumn(QBoxLayout* layout, Make make, int at = 0) : m_layout(layout), m_make(std::move(make)), m_at(at) {}

    template <typename Item>
    void fill(const QList<Item>& items)
    {
        while (m_rows.size() < items.size()) {
            Row* row = m_make();
            m_layout->insertWidget(m_at + static_cast<int>(m_rows.size()), row);
            m_rows.append(row);
        }
        while (m_rows.size() > items.size())
            delete m_rows.takeLast();
        for (qsizetype i = 0; i < items.size(); ++i)
            m_rows.at(i)->fill(items.at(i));
    }
    const QList<Row*>& rows() const { return m_rows; }

private:
    QBoxLayout* m_layout;
    Make m_make;
    int m_at;
    QList<Row*> m_rows;
};

}  // namespace vesk
