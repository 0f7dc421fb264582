#include "meetingwindow/SpeakerNamingControls.h"

#include "meeting/session/TranscriptionSession.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vesk {

namespace {

const QString middleDot = QStringLiteral(" \u00b7 ");

QString contactLabel(const SpeakerContactOption& option)
{
    if (option.detail && !option.detail->isEmpty())
        return option.name + middleDot + *option.detail;
    return option.name;
}

}  // namespace

const QString SpeakerNamingControls::customNameTitle = QStringLiteral("Custom name");

SpeakerNamingControls::SpeakerNamingControls(TranscriptionSession& session, QWidget* parent)
    : QWidget(parent), m_session(session)
{
    setObjectName(QStringLiteral("namingRow"));
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 0, 12, 0);
    column->setSpacing(6);

    const QList<SpeakerContactOption> options = session.speakerContactOptions();
    if (!options.isEmpty()) {
        auto* menuRow = new QHBoxLayout;
        auto* title = new QLabel(QStringLiteral("Assign contact"));
        menuRow->addWidget(title);
        auto* menu = m_menu = new QComboBox;
        menu->setObjectName(QStringLiteral("contactMenu"));
        menu->addItem(customNameTitle, QString());
        for (const SpeakerContactOption& option : options)
            menu->addItem(contactLabel(option), option.id);
        syncContactMenu();
        connect(menu, &QComboBox::activated, &session, [&session, menu](int index) {
            const QString choice = menu->itemData(index).toString();
            session.namingEdit().setEditingSpeakerContactChoice(choice);
            if (!choice.isEmpty())
                session.applySpeakerContactChoice(choice);
        });
        menuRow->addWidget(menu, 1);
        column->addLayout(menuRow);
    }

    auto* field = m_field = new QLineEdit(session.namingEdit().editingThemSpeakerName());
    field->setObjectName(QStringLiteral("speakerNameField"));
    field->setPlaceholderText(QStringLiteral("Speaker name"));
    connect(field, &QLineEdit::textEdited, &session.namingEdit(), &SpeakerNamingEdit::setEditingThemSpeakerName);
    connect(field, &QLineEdit::returnPressed, &session, &TranscriptionSession::commitSpeakerRename);
    column->addWidget(field);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    auto* done = new QPushButton(QStringLiteral("Done"));
    done->setDefault(true);
    connect(done, &QPushButton::clicked, &session, &TranscriptionSession::commitSpeakerRename);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setFlat(true);
    connect(cancel, &QPushButton::clicked, &session, &TranscriptionSession::cancelSpeakerEdit);
    buttons->addWidget(done);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    column->addLayout(buttons);
    connect(&session.namingEdit(), &SpeakerNamingEdit::editingThemSpeakerNameChanged, this,
            &SpeakerNamingControls::syncNameField);
    // The naming fills in the contact a speaker is linked to after it has begun (and these controls were made).
    connect(&session.namingEdit(), &SpeakerNamingEdit::editingSpeakerContactChoiceChanged, this,
            &SpeakerNamingControls::syncContactMenu);
}

void SpeakerNamingControls::syncContactMenu()
{
    if (m_menu)
        m_menu->setCurrentIndex(std::max(0, m_menu->findData(m_session.namingEdit().editingSpeakerContactChoice())));
}

void SpeakerNamingControls::beginTyping()
{
    m_field->setFocus(Qt::OtherFocusReason);
    m_field->selectAll();
}

void SpeakerNamingControls::syncNameField()
{
    const QString name = m_session.namingEdit().editingThemSpeakerName();
    if (m_field->text() != name)
        m_field->setText(name);
}

}  // namespace vesk
