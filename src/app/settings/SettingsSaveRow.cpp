#include "app/settings/SettingsSaveRow.h"

#include "widgets/PaneStyle.h"
#include "config/AppSettings.h"
#include "meeting/session/TranscriptionSession.h"
#include "service/VeskRecorderAPI.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vesk {

SettingsSaveRow::SettingsSaveRow(TranscriptionSession& session, QWidget* parent) : QWidget(parent), m_session(session)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    m_button = new QPushButton(QStringLiteral("Save"), this);
    m_button->setObjectName(QStringLiteral("save"));
    connect(m_button, &QPushButton::clicked, this, &SettingsSaveRow::save);
    row->addWidget(m_button);
    layout->addLayout(row);
    m_refusal = PaneStyle::label(QString(), PaneStyle::Text::caption, Tint::red, this);
    m_refusal->setObjectName(QStringLiteral("addressRefusal"));
    m_refusal->setWordWrap(true);
    m_refusal->setAlignment(Qt::AlignRight);
    m_refusal->hide();
    layout->addWidget(m_refusal);
    m_notice = PaneStyle::label(QString::fromUtf8(signedOutSentence), PaneStyle::Text::caption, Tint::secondary, this);
    m_notice->setObjectName(QStringLiteral("addressNotice"));
    m_notice->setWordWrap(true);
    m_notice->setAlignment(Qt::AlignRight);
    m_notice->hide();
    layout->addWidget(m_notice);
    // A changed draft is a new attempt: the earlier reason no longer applies to it. The sign-out notice stays until
    // the user signs in again or saves once more.
    connect(&m_session.account(), &SessionAccount::apiBaseURLDraftChanged, m_refusal, &QWidget::hide);
    connect(&m_session.account(), &SessionAccount::signedOutForAnotherService, m_notice, &QWidget::show);
    connect(&m_session.account(), &SessionAccount::signedIn, m_notice, &QWidget::hide);
    connect(&m_session.account(), &SessionAccount::settingsSaveFailed, this, &SettingsSaveRow::showRefusal);
}

void SettingsSaveRow::save()
{
    const QString draft = m_session.account().apiBaseURLDraft().trimmed();
    const QString address = draft.isEmpty() ? AppSettings::defaultAPIBaseURL() : draft;
    if (const std::optional<QString> reason = VeskRecorderAPI::baseURLRefusal(AppSettings::migrateLegacyDomain(address))) {
        showRefusal(*reason);
        return;
    }
    m_refusal->hide();
    m_notice->hide();
    m_session.account().saveSettings();
}

void SettingsSaveRow::showRefusal(const QString& reason)
{
    m_refusal->setText(reason);
    m_refusal->show();
}

}  // namespace vesk
