#pragma once

#include "dictation/views/DictationHistoryRow.h"

#include <QWidget>

class QLabel;
class QToolButton;

namespace vesk {

// One dictation in the history list: its text (at most six lines shown), the time of day, how it was delivered,
// whether it reached the web service, and a button that copies all of its text again.
class DictationHistoryRowView : public QWidget {
    Q_OBJECT
public:
    static constexpr int maximumTextLines = 6;
    static constexpr int spacing = 6;
    static constexpr int verticalPadding = 4;
    static constexpr int detailSpacing = 8;

    explicit DictationHistoryRowView(const DictationHistoryRow& row, QWidget* parent = nullptr);

    const DictationHistoryRow& row() const { return m_row; }
    void setRow(const DictationHistoryRow& row);
    // Puts the whole text on the clipboard, replacing what was there.
    void copyText() const;

    QLabel* textLabel() const { return m_text; }
    QLabel* timeLabel() const { return m_time; }
    QLabel* deliveryLabel() const { return m_delivery; }
    QLabel* syncLabel() const { return m_sync; }
    QLabel* syncIcon() const { return m_syncIcon; }
    QToolButton* copyButton() const { return m_copy; }

private:
    void refresh();

    DictationHistoryRow m_row;
    QLabel* m_text = nullptr;
    QLabel* m_time = nullptr;
    QLabel* m_delivery = nullptr;
    QLabel* m_syncIcon = nullptr;
    QLabel* m_sync = nullptr;
    QToolButton* m_copy = nullptr;
};

}  // namespace vesk
