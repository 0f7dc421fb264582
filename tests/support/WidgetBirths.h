#pragma once

#include <QChildEvent>
#include <QCoreApplication>
#include <QWidget>

namespace vesk::test {

// Counts the widgets made under `root` while it lives: every widget given a parent inside `root` announces itself
// to that parent, and the application's filter sees each announcement, so rows made and dropped between two
// looks count too.
class WidgetBirths : public QObject {
public:
    explicit WidgetBirths(QWidget* root) : m_root(root) { QCoreApplication::instance()->installEventFilter(this); }
    ~WidgetBirths() override { QCoreApplication::instance()->removeEventFilter(this); }

    int count() const { return m_count; }
    void reset() { m_count = 0; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ChildAdded && watched->isWidgetType()) {
            auto* parent = static_cast<QWidget*>(watched);
            QObject* child = static_cast<QChildEvent*>(event)->child();
            if (child->isWidgetType() && (parent == m_root || m_root->isAncestorOf(parent)))
                ++m_count;
        }
        return false;
    }

private:
    QWidget* m_root;
    int m_count = 0;
};

}  // namespace vesk::test
