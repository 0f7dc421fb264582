#include "app/settings/AdvancedSettingsSection.h"

#include "widgets/PaneStyle.h"
#include "config/AppSettings.h"
#include "meeting/session/TranscriptionSession.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

namespace vesk {

AdvancedSettingsSection::AdvancedSettingsSection(TranscriptionSession& session, QWidget* parent)
    : QWidget(parent), m_session(session)
{
    auto* layout = new QFormLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_field = new QLineEdit(m_session.account().apiBaseURLDraft(), this);
    m_field->setObjectName(QStringLiteral("apiBaseURL"));
    layout->addRow(QStringLiteral("API base URL"), m_field);
    QLabel* fallback = PaneStyle::label(QStringLiteral("Default: ") + AppSettings::defaultAPIBaseURL(),
                                        PaneStyle::Text::caption, Tint::secondary, this);
    fallback->setObjectName(QStringLiteral("defaultAddress"));
    fallback->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addRow(fallback);
    // Typing changes the draft only; the session's own changes to the draft (after Save) come back to the field.
    connect(m_field, &QLineEdit::textEdited, &m_session.account(), &SessionAccount::setApiBaseURLDraft);
    connect(&m_session.account(), &SessionAccount::apiBaseURLDraftChanged, m_field, [this] {
        if (m_field->text() != m_session.account().apiBaseURLDraft())
            m_field->setText(m_session.account().apiBaseURLDraft());
    });
}

}  // namespace vesk
