#pragma once

#include "widgets/RebuildingPane.h"
#include "service/VeskUsageSummary.h"

namespace vesk {

class TranscriptionSession;

// The settings' "Usage this month" rows: the month's minutes as a line and as a bar against the plan's cap.
// Empty while the session has no usage summary (the form then hides the whole section).
class UsageSettingsSection : public RebuildingPane {
    Q_OBJECT
public:
    static constexpr int barSteps = 1000;

    explicit UsageSettingsSection(TranscriptionSession& session, QWidget* parent = nullptr);

    // Used over cap, at most 1; 0 for a cap of 0 or less.
    static double fraction(const VeskUsageSummary& usage);

protected:
    void build(QWidget* content, QVBoxLayout* layout) override;

private:
    TranscriptionSession& m_session;
};

}  // namespace vesk
