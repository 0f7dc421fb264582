#include "app/settings/MeetingCoachSettingsSection.h"

#include "widgets/PaneStyle.h"
#include "companion/LocalModelAddress.h"
#include "companion/LocalModelLastReview.h"
#include "companion/LocalModelServer.h"
#include "companion/MeetingCoachModelSettings.h"

#include "widgets/PagePicker.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

namespace vesk {

namespace {

using PaneStyle::Text;

const QString kCoachHelp = QStringLiteral(
    "Reviews of finished meetings can be written by a language model on this computer, such as one served by Ollama "
    "or llama-server. Without a model they are written from the transcript by rules.");

}  // namespace

MeetingCoachSettingsSection::MeetingCoachSettingsSection(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QFormLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_address = new QLineEdit(MeetingCoachModelSettings::serverAddress(), this);
    m_address->setObjectName(QStringLiteral("coachServerAddress"));
    m_address->setPlaceholderText(QString::fromLatin1(LocalModelAddress::defaultAddress));
    layout->addRow(QStringLiteral("Model server"), m_address);
    m_model = new PagePicker(this);
    m_model->setObjectName(QStringLiteral("coachModel"));
    m_model->setEditable(true);
    m_model->setInsertPolicy(QComboBox::NoInsert);
    m_model->setEditText(MeetingCoachModelSettings::modelName());
    layout->addRow(QStringLiteral("Model"), m_model);
    m_status = PaneStyle::label(QString(), Text::caption, Tint::secondary, this);
    m_status->setObjectName(QStringLiteral("coachModelStatus"));
    m_status->setWordWrap(true);
    layout->addRow(m_status);
    QLabel* help = PaneStyle::label(kCoachHelp, Text::caption, Tint::secondary, this);
    help->setObjectName(QStringLiteral("coachHelp"));
    help->setWordWrap(true);
    layout->addRow(help);

    connect(m_address, &QLineEdit::editingFinished, this, &MeetingCoachSettingsSection::saveAddress);
    connect(m_model->lineEdit(), &QLineEdit::editingFinished, this, &MeetingCoachSettingsSection::saveModel);
    connect(m_model, &QComboBox::activated, this, &MeetingCoachSettingsSection::saveModel);
    connect(&LocalModelLastReview::shared(), &LocalModelLastReview::changed, this,
            &MeetingCoachSettingsSection::followReviews);
}

void MeetingCoachSettingsSection::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refreshStatus();
}

void MeetingCoachSettingsSection::saveAddress()
{
    if (m_address->text().trimmed() == MeetingCoachModelSettings::serverAddress())
        return;
    MeetingCoachModelSettings::setServerAddress(m_address->text());
    refreshStatus();
}

void MeetingCoachSettingsSection::saveModel()
{
    if (m_model->currentText().trimmed() == MeetingCoachModelSettings::modelName())
        return;
    MeetingCoachModelSettings::setModelName(m_model->currentText());
    refreshStatus();
}

void MeetingCoachSettingsSection::followReviews()
{
    // Only a ready server's line speaks of its reviews; any other stands until the next check.
    if (!m_readyServer.isEmpty())
        m_status->setText(LocalModelLastReview::shared().readySentence(m_readyServer, m_readyModel));
}

void MeetingCoachSettingsSection::refreshStatus()
{
    const quint64 check = ++m_check;
    m_readyServer.clear();
    m_status->setText(QStringLiteral("Checking\u2026"));
    const QPointer<MeetingCoachSettingsSection> self(this);
    [](QPointer<MeetingCoachSettingsSection> section, quint64 check, QString address,
       QString model) -> QCoro::Task<> {
        // Built and awaited on its own (the await rule, core/Async.h).
        QCoro::Task<LocalModelServer::Status> checking = LocalModelServer::check(address, model);
        const LocalModelServer::Status status = co_await checking;
        if (!section || section->m_check != check)
            co_return;
        section->m_status->setText(status.sentence);
        if (status.state == LocalModelServer::Status::State::ready) {
            section->m_readyServer = status.server;
            section->m_readyModel = model;
        }
        // The listed models are offered; what is typed stays, listed or not.
        const QString typed = section->m_model->currentText();
        const QSignalBlocker quiet(section->m_model);
        section->m_model->clear();
        section->m_model->addItems(status.models);
        section->m_model->setEditText(typed);
    }(self, check, MeetingCoachModelSettings::serverAddress(), MeetingCoachModelSettings::modelName());
}

}  // namespace vesk
