#pragma once

#include "widgets/RebuildingPane.h"

namespace vesk {

class TranscriptionSession;

// The settings' "Account" rows: signed in, "Connected to Vesk" and "Sign out"; signed out, "Sign in to Vesk" with
// the browser sign-in's progress or failure under it.
class AccountSettingsSection : public RebuildingPane {
    Q_OBJECT
public:
    explicit AccountSettingsSection(TranscriptionSession& session, QWidget* parent = nullptr);

protected:
    void build(QWidget* content, QVBoxLayout* layout) override;

private:
    TranscriptionSession& m_session;
};

}  // namespace vesk
