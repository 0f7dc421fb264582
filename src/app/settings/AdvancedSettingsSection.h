#pragma once

#include <QWidget>

class QLineEdit;

namespace vesk {

class TranscriptionSession;

// The settings' "Advanced" rows: the service's base address, edited in the session's draft (it takes effect only
// through "Save"), and the default address.
class AdvancedSettingsSection : public QWidget {
    Q_OBJECT
public:
    explicit AdvancedSettingsSection(TranscriptionSession& session, QWidget* parent = nullptr);

    QLineEdit* field() const { return m_field; }

private:
    TranscriptionSession& m_session;
    QLineEdit* m_field = nullptr;
};

}  // namespace vesk
