#include "dictation/desktop/DictationSoundCues.h"
#include "platform/linux/PulseAudioSoundPlayer.h"

#include "EventLoop.h"
#include "PulseAudioServer.h"

#include <QFile>
#include <QRegularExpression>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace vesk;
using namespace std::chrono_literals;

namespace {

QByteArray wavFile(quint16 format, quint16 channels, quint32 rate, quint16 bits, const QByteArray& samples)
{
    QByteArray fmt(16, '\0');
    qToLittleEndian<quint16>(format, fmt.data());
    qToLittleEndian<quint16>(channels, fmt.data() + 2);
    qToLittleEndian<quint32>(rate, fmt.data() + 4);
    qToLittleEndian<quint32>(rate * channels * bits / 8, fmt.data() + 8);
    qToLittleEndian<quint16>(quint16(channels * bits / 8), fmt.data() + 12);
    qToLittleEndian<quint16>(bits, fmt.data() + 14);
    const auto chunk = [](const QByteArray& id, const QByteArray& body) {
        QByteArray size(4, '\0');
        qToLittleEndian<quint32>(quint32(body.size()), size.data());
        return id + size + body;
    };
    const QByteArray body = "WAVE" + chunk("fmt ", fmt) + chunk("LIST", "xxxx") + chunk("data", samples);
    return chunk("RIFF", body);
}

TEST(SoundCues, OnlySixteenBitPcmWavFilesAreRead)
{
    const QByteArray samples(400, '\x01');
    const auto good = PulseAudioSoundPlayer::readWav(wavFile(1, 2, 22050, 16, samples));
    ASSERT_TRUE(good);
    EXPECT_EQ(good->format.channels, 2);
    EXPECT_EQ(good->format.rate, 22050u);
    EXPECT_EQ(good->samples, samples);
    EXPECT_FALSE(PulseAudioSoundPlayer::readWav(wavFile(3, 1, 44100, 32, samples)));  // float
    EXPECT_FALSE(PulseAudioSoundPlayer::readWav(wavFile(1, 1, 44100, 8, samples)));
    EXPECT_FALSE(PulseAudioSoundPlayer::readWav(wavFile(1, 1, 44100, 16, {})));
    EXPECT_FALSE(PulseAudioSoundPlayer::readWav(wavFile(1, 1, 44100, 16, samples).left(60)));  // cut short
    EXPECT_FALSE(PulseAudioSoundPlayer::readWav("not a sound file"));
}

TEST(SoundCues, TheShippedCuesAreShortPlayableSounds)
{
    for (const QString& path : {DictationSoundCues::startCueFile(), DictationSoundCues::stopCueFile()}) {
        ASSERT_FALSE(path.isEmpty());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const auto sound = PulseAudioSoundPlayer::readWav(file.readAll());
        ASSERT_TRUE(sound) << path.toStdString();
        const double seconds = double(sound->samples.size()) / double(pa_bytes_per_second(&sound->format));
        EXPECT_GT(seconds, 0.02);
        EXPECT_LT(seconds, 0.5);
    }
}

TEST(SoundCues, ACueRestartsInsteadOfOverlappingAndPlaysAtItsVolume)
{
    test::PulseAudioServer server;
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    PulseAudioSoundPlayer player(PulseAudioConnection::shared());
    DictationSoundCues cues(player);
    for (int i = 0; i < 3; ++i)
        cues.playStart();
    QByteArray inputs;
    const auto cueStreams = [&] {
        inputs = server.pactl({QStringLiteral("list"), QStringLiteral("sink-inputs")});
        return int(inputs.count("Dictation cue"));
    };
    ASSERT_TRUE(test::waitUntil([&] { return cueStreams() >= 1; }, 20s)) << inputs.constData();
    test::waitUntil([] { return false; }, 500ms);  // the queued plays have all run by now
    EXPECT_EQ(cueStreams(), 1) << inputs.constData();
    const QString expected = QStringLiteral("mono: %1 ").arg(pa_sw_volume_from_linear(DictationSoundCues::startVolume));
    EXPECT_TRUE(QString::fromUtf8(inputs).contains(expected)) << inputs.constData();

    cues.playStop();  // another cue has its own slot and plays beside it
    ASSERT_TRUE(test::waitUntil([&] { return cueStreams() == 2; }, 20s)) << inputs.constData();
}

}  // namespace
