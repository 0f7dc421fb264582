#pragma once

#include <QObject>

namespace vesk {

// Whether the speech model's set-up is shown: every window and service opens and closes it here, so the main
// window's sheet and the tray's notice follow one flag.
class ModelSetupPrompt : public QObject {
    Q_OBJECT
public:
    explicit ModelSetupPrompt(QObject* parent = nullptr);

    bool showWhisperModelSetup() const { return m_showWhisperModelSetup; }
    void openModelSetup() { setShowWhisperModelSetup(true); }
    void closeModelSetup() { setShowWhisperModelSetup(false); }

signals:
    void showWhisperModelSetupChanged();

private:
    void setShowWhisperModelSetup(bool value);

    bool m_showWhisperModelSetup = false;
};

}  // namespace vesk
