#pragma once

#include "widgets/RebuildingPane.h"

namespace vesk {

class TranscriptionSession;

// The settings' "General" rows: the meeting-reminders switch with the missing-permission note, and the
// launch-at-login switch with the approval and error lines. Both switches act through the session at once.
class GeneralSettingsSection : public RebuildingPane {
    Q_OBJECT
public:
    explicit GeneralSettingsSection(TranscriptionSession& session, QWidget* parent = nullptr);

protected:
    void build(QWidget* content, QVBoxLayout* layout) override;

private:
    TranscriptionSession& m_session;
};

}  // namespace vesk
