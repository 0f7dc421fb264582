#pragma once

#include <QColor>
#include <QWidget>

class QLabel;
class QVariantAnimation;

namespace vesk {

// A labelled level bar for a capture level: a short caption and a small capsule whose colour and opacity (not its
// length) show the level. The capsule turns green once the level is audible and fades between levels. A disabled
// indicator (QWidget's enabled state) shows a faint grey capsule whatever the level.
class AudioLevelIndicator : public QWidget {
    Q_OBJECT
public:
    static constexpr int labelWidth = 44;
    static constexpr int capsuleWidth = 36;
    static constexpr int capsuleHeight = 6;
    static constexpr int spacing = 6;
    static constexpr int fadeMilliseconds = 120;
    static constexpr float audibleLevel = 0.008f;
    static constexpr double minimumOpacity = 0.2;
    static constexpr double idleColourOpacity = 0.35;

    AudioLevelIndicator(const QString& label, float level, bool isEnabled, QWidget* parent = nullptr);

    QString label() const;
    void setLabel(const QString& label);
    float level() const { return m_level; }
    void setLevel(float level);

    // The capsule's look for a level, as pure rules.
    static bool showsSignal(float level, bool isEnabled);
    static double capsuleOpacity(float level, bool isEnabled);
    // The capsule's fill before its opacity applies: green with signal, else the secondary colour at 35 %.
    QColor capsuleColour() const;
    // The opacity the capsule shows now (it moves towards capsuleOpacity() while the fade runs).
    double displayedOpacity() const { return m_displayedOpacity; }

protected:
    void changeEvent(QEvent* event) override;

private:
    class Capsule;
    void refresh(bool animate);

    QLabel* m_label = nullptr;
    Capsule* m_capsule = nullptr;
    QVariantAnimation* m_fade = nullptr;
    float m_level = 0.0f;
    double m_displayedOpacity = minimumOpacity;
};

}  // namespace vesk
