#include "meeting/session/SpeakerNamingEdit.h"

#include "meeting/base/PublishedValue.h"

namespace vesk {

void SpeakerNamingEdit::setEditingThemSpeakerIndex(const std::optional<qint64>& value)
{
    assignPublished(*this, m_speaker, value, &SpeakerNamingEdit::editingThemSpeakerIndexChanged);
}

void SpeakerNamingEdit::setEditingThemSpeakerName(const QString& value)
{
    assignPublished(*this, m_typedName, value, &SpeakerNamingEdit::editingThemSpeakerNameChanged);
}

void SpeakerNamingEdit::setEditingSpeakerContactChoice(const QString& value)
{
    assignPublished(*this, m_contactChoice, value, &SpeakerNamingEdit::editingSpeakerContactChoiceChanged);
}

}  // namespace vesk
