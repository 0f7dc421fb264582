#pragma once

#include <QWidget>

class QCheckBox;
class QPushButton;

namespace vesk {

class ActivityTrackingService;

// The one-time review of what activity tracking records, shown in a modal sheet while the service asks for it.
// Both buttons record that the review took place and end the sheet: "Continue" (also Return) switches tracking
// as the switch says, "Not now" leaves it off.
class ActivityTrackingConsentView : public QWidget {
    Q_OBJECT
public:
    static constexpr int width = 420;

    explicit ActivityTrackingConsentView(ActivityTrackingService& activity, QWidget* parent = nullptr);

    QCheckBox* enableSwitch() const { return m_enable; }
    QPushButton* continueButton() const { return m_continue; }
    QPushButton* notNowButton() const { return m_notNow; }

private:
    void finish(bool continuing);

    ActivityTrackingService& m_activity;
    QCheckBox* m_enable = nullptr;
    QPushButton* m_continue = nullptr;
    QPushButton* m_notNow = nullptr;
};

}  // namespace vesk
