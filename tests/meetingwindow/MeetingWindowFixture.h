#pragma once

#include "FakeMeetingWindowServices.h"
#include "SessionServiceFixture.h"
#include "meetingwindow/MeetingTranscriptPane.h"
#include "meetingwindow/TranscriptBubbleDelegate.h"
#include "meetingwindow/TranscriptListModel.h"
#include "meetingwindow/TranscriptListView.h"
#include "meetingwindow/TranscriptWindowPages.h"
#include "meetingwindow/TranscriptWindowView.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <memory>

namespace vesk::test {

inline const QDateTime meetingOrigin = QDateTime(QDate(2026, 3, 4), QTime(9, 0), Qt::UTC);

// A segment `seconds` into the meeting.
inline TranscriptSegment segment(const QString& label, const QString& text, double seconds,
                                 std::optional<qint64> them = {})
{
    return {{label, text, meetingOrigin.addMSecs(qint64(seconds * 1000)), them, std::nullopt}};
}

// A meeting window over a real session (with the local web service for the session's own requests) and the fake
// window services; helpers read what the shown page displays.
class MeetingWindowTest : public SessionServiceTest {
protected:
    TranscriptWindowView& window(bool embedded = false)
    {
        TranscriptionSession& s = session ? *session : create();
        view = std::make_unique<TranscriptWindowView>(s, services, embedded);
        return *view;
    }
    QWidget* shownPage() const { return view->pages().currentWidget(); }
    template <typename W>
    QList<W*> shown(const QString& name = {}) const
    {
        return shownPage()->findChildren<W*>(name);
    }
    QStringList labelTexts() const
    {
        QStringList texts;
        for (QLabel* label : shown<QLabel>())
            texts.append(label->text());
        return texts;
    }
    // The banners' texts once the window has caught up with the session, top to bottom.
    QStringList settledBannerTexts() const
    {
        settle();
        QStringList texts;
        for (QLabel* label : shown<QLabel>("bannerText"))
            texts.append(label->text());
        return texts;
    }
    QPushButton* button(const QString& text) const
    {
        for (QPushButton* b : shown<QPushButton>()) {
            if (b->text() == text || b->text().endsWith(QLatin1Char(' ') + text))
                return b;
        }
        return nullptr;
    }
    // The window on screen at a usable size, so that the list has laid out its rows.
    void showWindow()
    {
        view->resize(700, 900);
        view->show();
        settle();
    }
    // Shown and the active window, as focus and keys need it to be; false when the window never became active.
    [[nodiscard]] bool showActiveWindow()
    {
        showWindow();
        view->activateWindow();
        return QTest::qWaitForWindowActive(view.get());
    }
    TranscriptListView& list() const { return view->pages().meetingPane().transcriptList(); }
    QStringList bubbleLabels() const
    {
        QStringList labels;
        const TranscriptListModel& model = list().transcriptModel();
        for (int row = 0; row < model.segments().size(); ++row)
            labels.append(model.index(row).data(TranscriptListModel::speakerLabelRole).toString());
        return labels;
    }
    // A click on the bubble of a segment row (below its naming controls when it has them).
    void clickBubble(int row)
    {
        list().doItemsLayout();
        const QModelIndex index = list().transcriptModel().index(row);
        const QRectF bubble = list().bubbleDelegate().geometry(QRectF(list().visualRect(index)), index).bubble;
        QTest::mouseClick(list().viewport(), Qt::LeftButton, {}, bubble.center().toPoint());
        settle();
    }
    void TearDown() override
    {
        view.reset();
        settle();
        SessionServiceTest::TearDown();
    }

    FakeMeetingWindowServices services;
    std::unique_ptr<TranscriptWindowView> view;
};


}  // namespace vesk::test
