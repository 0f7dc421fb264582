#pragma once

#include "widgets/RebuildingPane.h"

namespace vesk {

class TranscriptionSession;

// The settings' "Calendar" rows: whether the service's calendar connection is present, and otherwise a button
// to the web application's planner, where the user connects the calendar.
class CalendarSettingsSection : public RebuildingPane {
    Q_OBJECT
public:
    explicit CalendarSettingsSection(TranscriptionSession& session, QWidget* parent = nullptr);

protected:
    void build(QWidget* content, QVBoxLayout* layout) override;

private:
    TranscriptionSession& m_session;
};

}  // namespace vesk
