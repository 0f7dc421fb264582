#include "dictation/desktop/DictationSoundCues.h"

#include "core/AppPaths.h"
#include "platform/SoundPlayer.h"

#include <QFileInfo>

namespace vesk {

namespace {

enum CueSlot { startSlot = 1, stopSlot = 2 };

// The cues ship with the program beside its other data, in the build tree as where it is installed.
QString cueFile(const QString& name)
{
    const QString file = AppPaths::shippedDataFolder() + QStringLiteral("/sounds/") + name;
    return QFileInfo::exists(file) ? file : QString();
}

}  // namespace

DictationSoundCues::DictationSoundCues(SoundPlayer& player) : m_player(player) {}

QString DictationSoundCues::startCueFile()
{
    static const QString file = cueFile(QStringLiteral("dictation-start.wav"));
    return file;
}

QString DictationSoundCues::stopCueFile()
{
    static const QString file = cueFile(QStringLiteral("dictation-stop.wav"));
    return file;
}

void DictationSoundCues::playStart()
{
    if (const QString file = startCueFile(); !file.isEmpty())
        m_player.play(startSlot, file, startVolume);
}

void DictationSoundCues::playStop()
{
    if (const QString file = stopCueFile(); !file.isEmpty())
        m_player.play(stopSlot, file, stopVolume);
}

}  // namespace vesk
