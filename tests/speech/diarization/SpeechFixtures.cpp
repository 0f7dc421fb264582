#include "SpeechFixtures.h"

#include <QFile>
#include <QProcess>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>

namespace vesk::test {

namespace {

constexpr int kSampleRate = 16000;
constexpr double kFrame = 0.01;

void run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        throw std::runtime_error(QStringLiteral("%1 cannot start: %2").arg(program, process.errorString()).toStdString());
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw std::runtime_error(QStringLiteral("%1 failed: %2")
                                     .arg(program, QString::fromLocal8Bit(process.readAllStandardError()))
                                     .toStdString());
}

}  // namespace

SpeechSynthesizer::SpeechSynthesizer()
{
    if (!m_dir.isValid())
        throw std::runtime_error("no temporary folder for synthesized speech");
}

QVector<float> SpeechSynthesizer::speak(const Voice& voice, const QString& text)
{
    const QString base = m_dir.filePath(QString::number(++m_counter));
    run(QStringLiteral("espeak-ng"), {QStringLiteral("-v"), voice.name, QStringLiteral("-p"), QString::number(voice.pitch),
                                      QStringLiteral("-s"), QString::number(voice.speed), QStringLiteral("-w"),
                                      base + QStringLiteral("-raw.wav"), text});
    // Resample to 16 kHz mono and cut the silence espeak leaves before and after the words.
    run(QStringLiteral("sox"), {base + QStringLiteral("-raw.wav"), QStringLiteral("-r"), QString::number(kSampleRate),
                                QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"),
                                base + QStringLiteral(".wav"), QStringLiteral("silence"), QStringLiteral("1"),
                                QStringLiteral("0.01"), QStringLiteral("0.1%"), QStringLiteral("reverse"),
                                QStringLiteral("silence"), QStringLiteral("1"), QStringLiteral("0.01"),
                                QStringLiteral("0.1%"), QStringLiteral("reverse")});
    return readWav(base + QStringLiteral(".wav"));
}

Conversation SpeechSynthesizer::conversation(const QList<Voice>& voices, const QList<Turn>& turns, double trailingSilence)
{
    for (const Voice& voice : voices) {
        if (!heldOutVoiceNames().contains(voice.name))
            throw std::runtime_error("the voice " + voice.name.toStdString() + " is not held out of training");
    }
    Conversation out;
    for (const Turn& turn : turns) {
        out.samples.resize(out.samples.size() + static_cast<qsizetype>(std::lround(turn.pauseBefore * kSampleRate)), 0.0f);
        const QVector<float> speech = speak(voices.at(turn.speaker), turn.text);
        const double start = out.duration();
        out.samples.append(speech);
        out.reference.append({turn.speaker, start, out.duration()});
    }
    out.samples.resize(out.samples.size() + static_cast<qsizetype>(std::lround(trailingSilence * kSampleRate)), 0.0f);
    return out;
}

QVector<float> readWav(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(("cannot read " + path).toStdString());
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        throw std::runtime_error(("not a WAV file: " + path).toStdString());
    qsizetype at = 12;
    int channels = 0, bits = 0;
    while (at + 8 <= bytes.size()) {
        const QByteArray id = bytes.mid(at, 4);
        const auto size = static_cast<qsizetype>(qFromLittleEndian<quint32>(bytes.constData() + at + 4));
        const char* body = bytes.constData() + at + 8;
        if (id == "fmt ") {
            channels = qFromLittleEndian<quint16>(body + 2);
            bits = qFromLittleEndian<quint16>(body + 14);
        } else if (id == "data") {
            if (channels != 1 || bits != 16)
                throw std::runtime_error(("not 16-bit mono: " + path).toStdString());
            const qsizetype count = std::min(size, bytes.size() - at - 8) / 2;
            QVector<float> samples(count);
            for (qsizetype i = 0; i < count; ++i)
                samples[i] = qFromLittleEndian<qint16>(body + 2 * i) / 32768.0f;
            return samples;
        }
        at += 8 + size + (size % 2);
    }
    throw std::runtime_error(("no audio in " + path).toStdString());
}

ErrorRate diarizationErrorRate(const QList<ReferenceSegment>& reference, const DiarizationResult& hypothesis,
                               double duration, double collar)
{
    const int frames = static_cast<int>(std::ceil(duration / kFrame));
    std::vector<int> truth(static_cast<std::size_t>(frames), -1);
    std::vector<char> scored(static_cast<std::size_t>(frames), 1);
    int trueSpeakers = 0;
    for (const ReferenceSegment& segment : reference) {
        trueSpeakers = std::max(trueSpeakers, segment.speaker + 1);
        for (int f = 0; f < frames; ++f) {
            const double t = (f + 0.5) * kFrame;
            if (t >= segment.start && t < segment.end)
                truth[static_cast<std::size_t>(f)] = segment.speaker;
            if (std::abs(t - segment.start) < collar || std::abs(t - segment.end) < collar)
                scored[static_cast<std::size_t>(f)] = 0;
        }
    }
    const int found = static_cast<int>(std::max<qint64>(hypothesis.speakerCount, 0));
    std::vector<std::vector<char>> said(static_cast<std::size_t>(frames), std::vector<char>(static_cast<std::size_t>(found) + 1, 0));
    int foundSpeakers = found;
    for (const DiarizedSegment& segment : hypothesis.segments)
        for (qint64 s : segment.speakers)
            foundSpeakers = std::max(foundSpeakers, static_cast<int>(s) + 1);
    for (auto& row : said)
        row.assign(static_cast<std::size_t>(foundSpeakers), 0);
    for (const DiarizedSegment& segment : hypothesis.segments)
        for (int f = 0; f < frames; ++f) {
            const double t = (f + 0.5) * kFrame;
            if (t >= segment.start && t < segment.end)
                for (qint64 s : segment.speakers)
                    said[static_cast<std::size_t>(f)][static_cast<std::size_t>(s)] = 1;
        }

    // Best one-to-one mapping of found speakers onto true ones, by total shared time (small sizes: exhaustive).
    std::vector<std::vector<int>> overlap(static_cast<std::size_t>(trueSpeakers), std::vector<int>(static_cast<std::size_t>(foundSpeakers), 0));
    for (int f = 0; f < frames; ++f)
        if (scored[static_cast<std::size_t>(f)] && truth[static_cast<std::size_t>(f)] >= 0)
            for (int s = 0; s < foundSpeakers; ++s)
                overlap[static_cast<std::size_t>(truth[static_cast<std::size_t>(f)])][static_cast<std::size_t>(s)] += said[static_cast<std::size_t>(f)][static_cast<std::size_t>(s)];
    std::vector<int> mapping(static_cast<std::size_t>(trueSpeakers), -1), best = mapping;
    std::vector<char> taken(static_cast<std::size_t>(foundSpeakers), 0);
    int bestScore = -1;
    std::function<void(int, int)> search = [&](int r, int score) {
        if (r == trueSpeakers) {
            if (score > bestScore) {
                bestScore = score;
                best = mapping;
            }
            return;
        }
        mapping[static_cast<std::size_t>(r)] = -1;
        search(r + 1, score);
        for (int s = 0; s < foundSpeakers; ++s) {
            if (taken[static_cast<std::size_t>(s)])
                continue;
            taken[static_cast<std::size_t>(s)] = 1;
            mapping[static_cast<std::size_t>(r)] = s;
            search(r + 1, score + overlap[static_cast<std::size_t>(r)][static_cast<std::size_t>(s)]);
            taken[static_cast<std::size_t>(s)] = 0;
        }
    };
    search(0, 0);

    ErrorRate rate;
    for (int f = 0; f < frames; ++f) {
        if (!scored[static_cast<std::size_t>(f)])
            continue;
        const int t = truth[static_cast<std::size_t>(f)];
        const auto& row = said[static_cast<std::size_t>(f)];
        const bool anyone = std::any_of(row.begin(), row.end(), [](char c) { return c != 0; });
        if (t >= 0) {
            rate.speech += kFrame;
            const int mapped = best[static_cast<std::size_t>(t)];
            if (!anyone)
                rate.missed += kFrame;
            else if (mapped < 0 || !row[static_cast<std::size_t>(mapped)])
                rate.confusion += kFrame;
        } else if (anyone) {
            rate.falseAlarm += kFrame;
        }
    }
    return rate;
}

QStringList trainingVoiceNames()
{
    return {"en+m1",    "en+m2",    "en+m4",    "en+m5",     "en+m6",     "en+f1",         "en+f3",
            "en+f5",    "en-us+m2", "en-us+f1", "en-us+f2",  "en+klatt2", "en+klatt3",     "en-gb-x-rp+m1",
            "en-gb-scotland+f1"};
}

QStringList heldOutVoiceNames()
{
    return {"en+m3", "en+f2", "en-us+m1", "en+f4", "en+klatt", "en+m7"};
}

QStringList meetingSentences()
{
    return {
        QStringLiteral("The quarterly report shows that revenue grew faster than we expected, mostly because of new customers in Europe."),
        QStringLiteral("I think we should move the launch to the second week of March so the support team has time to prepare."),
        QStringLiteral("Could you send me the slides from yesterday's workshop before the end of the day?"),
        QStringLiteral("The database migration finished overnight, but two of the reports are still running slowly this morning."),
        QStringLiteral("Let's keep the budget as it is for now and look at the hiring plan again next month."),
        QStringLiteral("Our biggest risk is the supplier in Rotterdam, because their delivery times have doubled since the summer."),
        QStringLiteral("I spoke with the design team and they would like one more round of user interviews before we decide."),
        QStringLiteral("That sounds reasonable to me, as long as we keep the customers informed about the new schedule."),
        QStringLiteral("The new office in Lisbon opens in April, and we still need someone to lead the sales team there."),
        QStringLiteral("Please remember that the training sessions start at nine o'clock on Thursday and Friday."),
        QStringLiteral("We measured the response times again after the update, and they are about thirty percent better."),
        QStringLiteral("If nobody objects, I will write a short summary and share it with everyone this afternoon."),
    };
}

}  // namespace vesk::test
