#include "meetingwindow/SpeakerStyle.h"

#include "speech/speakers/ThemSpeakerRegistry.h"

#include <array>

namespace vesk {

namespace {
const std::array<QColor, 4> palette{QColor::fromRgbF(0.92f, 0.38f, 0.62f), QColor::fromRgbF(0.28f, 0.78f, 0.72f),
                                    QColor::fromRgbF(0.95f, 0.62f, 0.28f), QColor::fromRgbF(0.62f, 0.48f, 0.95f)};
const QColor ownVoice = QColor::fromRgbF(0.35f, 0.62f, 0.98f);
const QString ellipsis = QStringLiteral("\u2026");
}  // namespace

std::optional<qint64> SpeakerStyle::speakerNumber(const QString& label)
{
    QString digits;
    for (const QChar c : label) {
        if (c.isDigit())
            digits.append(QChar(u'0' + c.digitValue()));
    }
    bool ok = false;
    const qint64 number = digits.toLongLong(&ok);
    if (digits.isEmpty() || !ok)
        return std::nullopt;
    return number;
}

bool SpeakerStyle::isOwnVoice(const QString& label)
{
    const QString lower = label.toLower();
    return lower == u"me" || lower == u"you" || lower.startsWith(u"me ");
}

QColor SpeakerStyle::secondaryColor()
{
    return QColor(128, 128, 128);
}

QColor SpeakerStyle::speakerColor(const QString& label)
{
    if (isOwnVoice(label))
        return ownVoice;
    if (label == ellipsis)
        return secondaryColor();
    const std::optional<qint64> number = speakerNumber(label);
    // A number 0 has no palette entry; it takes the first, like a label without a number.
    if (!number || *number < 1)
        return palette[0];
    return palette[std::size_t((*number - 1) % qint64(palette.size()))];
}

SpeakerStyle::Side SpeakerStyle::speakerAlignment(const QString& label)
{
    if (isOwnVoice(label))
        return Side::leading;
    const std::optional<qint64> number = speakerNumber(label);
    return number && *number % 2 != 0 ? Side::leading : Side::trailing;
}

bool SpeakerStyle::canNameSpeaker(const TranscriptSegment& segment, bool hasMultipleSpeakers)
{
    return hasMultipleSpeakers && segment.themSpeakerIndex && *segment.themSpeakerIndex >= firstNamedSpeaker
           && *segment.themSpeakerIndex <= lastNamedSpeaker && segment.speakerLabel != ThemSpeakerRegistry::meLabel;
}

QString SpeakerStyle::headerTime(const QDateTime& date)
{
    return date.toLocalTime().toString(QStringLiteral("HH:mm"));
}

}  // namespace vesk
