#include "dictation/desktop/DictationSoundCues.h"

#include "platform/SoundPlayer.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace vesk {

namespace {

enum CueSlot { startSlot = 1, stopSlot = 2 };

// The installed data folder first, then the source tree's (a program run from its build folder).
QString cueFile(const QString& name)
{
    const QString relative = QStringLiteral("/sounds/") + name;
    for (const QString& candidate :
         {QCoreApplication::applicationDirPath() + QStringLiteral("/../share/vesk-assistant") + relative,
          QStringLiteral(VESK_SOURCE_DATA_DIR) + relative}) {
        if (QFileInfo::exists(candidate))
            return candidate;
    }
    return {};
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
