#pragma once

#include "widgets/FloatingPanel.h"

class QLabel;

namespace vesk {

// The typing nudge's window: a dark rounded panel with the suggestion and its two answers. A floating panel, so
// it stays above other windows on every desktop, never takes the focus, and draws square where no compositor
// would blend its rounded corners.
class DictationTypingNudgePanel : public FloatingPanel {
    Q_OBJECT
public:
    explicit DictationTypingNudgePanel(QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const;

signals:
    void dictateClicked();
    void dismissClicked();

private:
    QLabel* m_label;
};

}  // namespace vesk
