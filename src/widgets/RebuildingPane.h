#pragma once

#include <QWidget>

class QVBoxLayout;

namespace vesk {

// A pane that keeps no state: its content is built afresh from the objects it shows whenever one of them
// announces a change. Rebuilds are coalesced and run from the event loop, so a button may change the state it
// was built from without being deleted under its own click.
class RebuildingPane : public QWidget {
    Q_OBJECT
public:
    explicit RebuildingPane(QWidget* parent = nullptr);

    // Builds the content now (tests and first display).
    void rebuildNow();
    // Asks for a rebuild on the next turn of the event loop.
    void scheduleRebuild();
    // The content built last; null before the first build.
    QWidget* content() const { return m_content; }

protected:
    // Fills `layout`, which belongs to a fresh content widget `content`.
    virtual void build(QWidget* content, QVBoxLayout* layout) = 0;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* m_content = nullptr;
    bool m_rebuildQueued = false;
};

}  // namespace vesk
