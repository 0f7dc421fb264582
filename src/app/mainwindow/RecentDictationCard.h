#pragma once

#include "app/mainwindow/MainWindowSection.h"
#include "widgets/RebuildingPane.h"

#include <QPointer>
#include <functional>

namespace vesk {

class DictationHistoryStore;

// The last few dictations of this run on the home pane, each with a copy button, and "See all" to the dictation
// section. Absent (no heading, no frame) while the history is empty.
class RecentDictationCard : public RebuildingPane {
    Q_OBJECT
public:
    using Select = std::function<void(MainWindowSection)>;

    RecentDictationCard(DictationHistoryStore* store, Select select, QWidget* parent = nullptr);

    // Empties the clipboard and puts `text` on it as plain text: the history view's copy.
    static void copyText(const QString& text);

protected:
    void build(QWidget* content, QVBoxLayout* layout) override;

private:
    QPointer<DictationHistoryStore> m_store;
    Select m_select;
};

}  // namespace vesk
