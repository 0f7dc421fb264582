#pragma once

#include "app/settings/SettingsServices.h"

#include <QWidget>

class QVBoxLayout;

namespace vesk {

class TranscriptionLanguageSettingsSection;

// The settings: one scrolling form of sections in this order: Account, Calendar, Transcription language (with
// the on-device models), Dictation, Activity, Vocabulary, Meeting coach, General, Advanced, Usage this month (only with a usage
// summary), the Save row and About this build. The main window is its only host (embedded); each time it appears
// it refreshes, one after another, the launch-at-login state, the reminders state, the usage, the calendar and
// the dictation permissions. Choices take effect at once; only the service address waits for "Save".
class SettingsView : public QWidget {
    Q_OBJECT
public:
    SettingsView(const SettingsServices& services, bool embedded, QWidget* parent = nullptr);
    ~SettingsView() override;

    // The section framed under `header` (or, for the sections with headers of their own, their object name).
    QWidget* section(const QString& name) const;
    // The section names from top to bottom, the hidden ones included.
    QStringList sectionOrder() const;
    TranscriptionLanguageSettingsSection* languageSection() const { return m_language; }

    // The appearance task; it stops early when the form goes away or is hidden.
    void appear();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* addSection(const QString& header, QWidget* content, const QString& footer = {});

    SettingsServices m_services;
    bool m_embedded = true;
    QVBoxLayout* m_sections = nullptr;
    TranscriptionLanguageSettingsSection* m_language = nullptr;
    // Raised at every hide: an appearance task of an earlier showing stops at its next step.
    quint64 m_appearance = 0;
};

}  // namespace vesk
