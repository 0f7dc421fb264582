#include "app/settings/TranscriptionLanguageSettingsSection.h"

#include "widgets/PaneStyle.h"
#include "config/AppSettings.h"
#include "config/SettingsKeys.h"
#include "config/SettingsStore.h"
#include "core/LinuxWording.h"

#include "widgets/PagePicker.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vesk {

namespace {

using PaneStyle::Text;

QString spellingName(EnglishSpellingPreference spelling)
{
    return spelling == EnglishSpellingPreference::american ? QStringLiteral("American (color, organize)")
                                                           : QStringLiteral("British (colour, organise)");
}

QLabel* caption(const QString& text, QWidget* parent)
{
    QLabel* label = PaneStyle::label(LinuxWording::apply(text), Text::caption, Tint::secondary, parent);
    label->setWordWrap(true);
    return label;
}

}  // namespace

TranscriptionLanguageSettingsSection::TranscriptionLanguageSettingsSection(WarmUps warmUps, QWidget* parent)
    : QWidget(parent),
      m_warmUps(std::move(warmUps)),
      m_speechLanguage(AppSettings::transcriptionSpeechLanguage()),
      m_englishSpelling(AppSettings::englishSpellingPreference()),
      m_speakerLabelsEnabled(AppSettings::speakerLabelsEnabled())
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* languageRow = new QFormLayout;
    m_language = new PagePicker(this);
    m_language->setObjectName(QStringLiteral("speechLanguage"));
    for (const TranscriptionSpeechLanguage& language : TranscriptionSpeechLanguage::allCases())
        m_language->addItem(language.displayName(), language.rawValue());
    m_language->setCurrentIndex(static_cast<int>(TranscriptionSpeechLanguage::allCases().indexOf(m_speechLanguage)));
    languageRow->addRow(QStringLiteral("Speech language"), m_language);
    layout->addLayout(languageRow);

    m_spellingRow = new QWidget(this);
    auto* spellingRow = new QFormLayout(m_spellingRow);
    spellingRow->setContentsMargins(0, 0, 0, 0);
    m_spelling = new PagePicker(m_spellingRow);
    m_spelling->setObjectName(QStringLiteral("englishSpelling"));
    for (const EnglishSpellingPreference& spelling : EnglishSpellingPreference::allCases())
        m_spelling->addItem(spellingName(spelling), spelling.rawValue());
    m_spelling->setCurrentIndex(static_cast<int>(EnglishSpellingPreference::allCases().indexOf(m_englishSpelling)));
    spellingRow->addRow(QStringLiteral("English spelling"), m_spelling);
    layout->addWidget(m_spellingRow);
    showSpellingRow();

    layout->addWidget(caption(
        QStringLiteral("Applies to meeting transcripts and dictation. Dictation currently uses an English-only model, so "
                       "non-English languages mainly affect meetings. British spelling biases Whisper and remaps common "
                       "American spellings."),
        this));
    m_speakerLabels = new QCheckBox(QStringLiteral("Speaker labels"), this);
    m_speakerLabels->setObjectName(QStringLiteral("speakerLabels"));
    m_speakerLabels->setChecked(m_speakerLabelsEnabled);
    layout->addWidget(m_speakerLabels);
    layout->addWidget(caption(
        QStringLiteral("First microphone voice is Me; other in-room voices are Speaker 1, 2, \u2026. Computer audio is "
                       "Them if one person, or Speaker N (continuing those numbers) if several. The final archive pass "
                       "always uses this when on. Live captions may drop labels first if the Mac falls behind."),
        this));

    // Connected last: the initial values write nothing.
    connect(m_language, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            setSpeechLanguage(TranscriptionSpeechLanguage::allCases().at(index));
    });
    connect(m_spelling, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            setEnglishSpelling(EnglishSpellingPreference::allCases().at(index));
    });
    connect(m_speakerLabels, &QCheckBox::toggled, this, &TranscriptionLanguageSettingsSection::setSpeakerLabelsEnabled);
}

void TranscriptionLanguageSettingsSection::showSpellingRow()
{
    // Hidden rather than reset: the stored spelling comes back with a language that uses it.
    m_spellingRow->setHidden(!m_speechLanguage.allowsEnglishSpelling());
}

void TranscriptionLanguageSettingsSection::setSpeechLanguage(TranscriptionSpeechLanguage language)
{
    if (language == m_speechLanguage)
        return;
    m_speechLanguage = language;
    SettingsStore::setValue(SettingsKeys::transcriptionSpeechLanguage, language.rawValue());
    m_language->setCurrentIndex(static_cast<int>(TranscriptionSpeechLanguage::allCases().indexOf(language)));
    showSpellingRow();
}

void TranscriptionLanguageSettingsSection::setEnglishSpelling(EnglishSpellingPreference spelling)
{
    if (spelling == m_englishSpelling)
        return;
    m_englishSpelling = spelling;
    SettingsStore::setValue(SettingsKeys::englishSpellingPreference,
                            spelling == EnglishSpellingPreference::british ? QStringLiteral("british")
                                                                           : QStringLiteral("american"));
    m_spelling->setCurrentIndex(static_cast<int>(EnglishSpellingPreference::allCases().indexOf(spelling)));
}

void TranscriptionLanguageSettingsSection::setSpeakerLabelsEnabled(bool enabled)
{
    if (enabled == m_speakerLabelsEnabled)
        return;
    m_speakerLabelsEnabled = enabled;
    SettingsStore::setValue(SettingsKeys::speakerLabelsEnabled, enabled);
    m_speakerLabels->setChecked(enabled);
    if (!enabled)
        return;
    // Labelling needs the recognisers warm and the speaker model loaded; neither is waited for.
    if (m_warmUps.startLaunchWarmUp)
        m_warmUps.startLaunchWarmUp();
    if (m_warmUps.preloadSpeakerModel)
        m_warmUps.preloadSpeakerModel();
}

}  // namespace vesk
