#pragma once

#include "app/mainwindow/MainWindowSection.h"
#include "widgets/RowColumn.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QFrame;

namespace vesk {

class DictationHistoryStore;
class RecentDictationRow;

// The last few dictations of this run on the home pane, each with a copy button, and "See all" to the dictation
// section. Absent (no heading, no frame) while the history is empty. The card and its rows are made once and
// follow the history in place: a new dictation changes the rows' texts, so a focused button keeps its focus.
class RecentDictationCard : public QWidget {
    Q_OBJECT
public:
    using Select = std::function<void(MainWindowSection)>;

    RecentDictationCard(DictationHistoryStore* store, Select select, QWidget* parent = nullptr);
    ~RecentDictationCard() override;

    // Empties the clipboard and puts `text` on it as plain text: the history view's copy.
    static void copyText(const QString& text);

private:
    void showEntries();

    QPointer<DictationHistoryStore> m_store;
    Select m_select;
    QFrame* m_card = nullptr;
    std::unique_ptr<RowColumn<RecentDictationRow>> m_rows;
};

}  // namespace vesk
