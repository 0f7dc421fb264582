#pragma once

#include "config/EnglishSpellingPreference.h"
#include "config/TranscriptionSpeechLanguage.h"

#include <QWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;

namespace vesk {

// The settings' "Transcription language" rows: the speech language, the English spelling (only for a language
// that allows it) and the speaker-labels switch. The three values are read from the settings once, when the
// section is made; each change is written to its settings key at once, and nothing is written otherwise.
// Turning speaker labels on also starts the warm-ups that labelling needs.
class TranscriptionLanguageSettingsSection : public QWidget {
    Q_OBJECT
public:
    struct WarmUps {
        std::function<void()> startLaunchWarmUp;
        std::function<void()> preloadSpeakerModel;
    };

    explicit TranscriptionLanguageSettingsSection(WarmUps warmUps, QWidget* parent = nullptr);

    TranscriptionSpeechLanguage speechLanguage() const { return m_speechLanguage; }
    EnglishSpellingPreference englishSpelling() const { return m_englishSpelling; }
    bool speakerLabelsEnabled() const { return m_speakerLabelsEnabled; }

    void setSpeechLanguage(TranscriptionSpeechLanguage language);
    void setEnglishSpelling(EnglishSpellingPreference spelling);
    void setSpeakerLabelsEnabled(bool enabled);

private:
    void showSpellingRow();

    WarmUps m_warmUps;
    TranscriptionSpeechLanguage m_speechLanguage;
    EnglishSpellingPreference m_englishSpelling;
    bool m_speakerLabelsEnabled;
    QComboBox* m_language = nullptr;
    QWidget* m_spellingRow = nullptr;
    QComboBox* m_spelling = nullptr;
    QCheckBox* m_speakerLabels = nullptr;
};

}  // namespace vesk
