#pragma once

#include "dictation/views/DictationHistoryRow.h"

#include <QHash>
#include <QWidget>

class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace vesk {

class DictationHistoryRowView;

// The dictations of this run, newest first, with the note that they are cleared at quit and, for a signed-in
// user, a link to the full history in the web application. Holds no state beyond what it is given: the rows of
// the history store, whether the user is signed in and the service's base address.
class DictationHistoryView : public QWidget {
    Q_OBJECT
public:
    static constexpr int spacing = 12;
    static constexpr QSize minimumViewSize{420, 360};

    explicit DictationHistoryView(QWidget* parent = nullptr);

    void setRows(const DictationHistoryRows& rows);
    void setSignedIn(bool signedIn);
    void setApiBaseUrl(const QString& apiBaseUrl);

    // The rows' views in the order shown.
    QList<DictationHistoryRowView*> rowViews() const;
    QLabel* linkLabel() const { return m_link; }
    QLabel* emptyLabel() const { return m_empty; }
    bool showsEmptyText() const;

private:
    void refreshLink();

    bool m_signedIn = false;
    QString m_apiBaseUrl;
    QLabel* m_link = nullptr;
    QLabel* m_empty = nullptr;
    QStackedWidget* m_content = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    QHash<QString, DictationHistoryRowView*> m_rowsById;
    QList<DictationHistoryRowView*> m_rowOrder;
};

}  // namespace vesk
