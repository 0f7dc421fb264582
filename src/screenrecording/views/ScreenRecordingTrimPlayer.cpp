#include "screenrecording/views/ScreenRecordingTrimPlayer.h"

namespace vesk {

ScreenRecordingTrimPlayer::ScreenRecordingTrimPlayer(QWidget* parent) : QWidget(parent) {}

ScreenRecordingTrimPlayer::~ScreenRecordingTrimPlayer() = default;

void ScreenRecordingTrimPlayer::update(const QString& fileURL, double trimStart, double trimEnd)
{
    if (m_currentURL != fileURL)
        m_currentURL = fileURL;
    m_trimStart = trimStart;
    m_trimEnd = trimEnd;
}

void ScreenRecordingTrimPlayer::teardown()
{
    m_currentURL.reset();
}

}  // namespace vesk
