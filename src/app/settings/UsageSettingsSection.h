#pragma once

#include "service/VeskUsageSummary.h"

#include <QWidget>

class QLabel;
class QProgressBar;

namespace vesk {

class SessionAccount;

// The settings' "Usage this month" rows: the month's minutes as a line and as a bar against the plan's cap, made
// once and filled again when the account's usage changes. Hidden while the account has no usage summary (the form
// then hides the whole section).
class UsageSettingsSection : public QWidget {
    Q_OBJECT
public:
    static constexpr int barSteps = 1000;

    explicit UsageSettingsSection(SessionAccount& account, QWidget* parent = nullptr);

    // Used over cap, at most 1; 0 for a cap of 0 or less.
    static double fraction(const VeskUsageSummary& usage);

private:
    void follow();

    SessionAccount& m_account;
    QLabel* m_line = nullptr;
    QProgressBar* m_bar = nullptr;
};

}  // namespace vesk
