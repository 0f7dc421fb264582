#pragma once

#include <QObject>
#include <QString>
#include <optional>

namespace vesk {

// The naming of a remote speaker under way in the meeting on screen, as the views show and edit it: the speaker
// being named, the name typed and the contact chosen. Each setter stores and announces a value only when it differs.
class SpeakerNamingEdit : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const std::optional<qint64>& editingThemSpeakerIndex() const { return m_speaker; }
    const QString& editingThemSpeakerName() const { return m_typedName; }
    const QString& editingSpeakerContactChoice() const { return m_contactChoice; }
    // The contact of this naming already given to the speaker and saved, at its choice from the menu: Done then has
    // nothing left to save. Not shown, so not announced.
    const QString& savedContactChoice() const { return m_savedContactChoice; }

    void setEditingThemSpeakerIndex(const std::optional<qint64>& value);
    void setEditingThemSpeakerName(const QString& value);
    void setEditingSpeakerContactChoice(const QString& value);
    void setSavedContactChoice(const QString& value) { m_savedContactChoice = value; }

signals:
    void editingThemSpeakerIndexChanged();
    void editingThemSpeakerNameChanged();
    void editingSpeakerContactChoiceChanged();

private:
    std::optional<qint64> m_speaker;
    QString m_typedName;
    QString m_contactChoice;
    QString m_savedContactChoice;
};

}  // namespace vesk
