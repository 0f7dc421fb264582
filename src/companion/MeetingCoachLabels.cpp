#include "companion/MeetingCoachLabels.h"

#include <QRegularExpression>

namespace vesk::MeetingCoach {

namespace {

constexpr qsizetype shortestCounterpartName = 2;
const QString recorderWord = QStringLiteral("You");

// Every match replaced by `replacement` as it stands: no part of it is read as a back-reference.
QString replaceLiterally(const QString& text, const QRegularExpression& pattern, const QString& replacement)
{
    if (!pattern.isValid())
        return text;
    QString result;
    qsizetype copied = 0;
    for (auto it = pattern.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        result += QStringView(text).mid(copied, match.capturedStart() - copied);
        result += replacement;
        copied = match.capturedEnd();
    }
    result += QStringView(text).mid(copied);
    return result;
}

QRegularExpression labelPattern(const char* pattern, QRegularExpression::PatternOptions options = {})
{
    return QRegularExpression(QLatin1String(pattern), options | QRegularExpression::UseUnicodePropertiesOption);
}

}  // namespace

std::optional<QString> counterpartName(const QString& title)
{
    static const QRegularExpression roomTitle =
        labelPattern("^(.+?)'s\\s+(Zoom|Meet|Teams|Google|Microsoft)?\\s*Meeting",
                     QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = roomTitle.match(title.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const QString name = match.captured(1).trimmed();
    if (name.size() < shortestCounterpartName || name.compare(QLatin1String("me"), Qt::CaseInsensitive) == 0)
        return std::nullopt;
    return name;
}

bool isRecorderLabel(const QString& speakerLabel)
{
    const QString label = speakerLabel.toLower();
    return label == QLatin1String("me") || label == QLatin1String("you") || label.startsWith(QLatin1String("me "));
}

QString relabel(const QString& text, const MeetingCoachContext& context)
{
    static const QRegularExpression me = labelPattern("\\bMe\\b");
    static const QRegularExpression themOne = labelPattern("\\bThem 1\\b");
    static const QRegularExpression them = labelPattern("\\bThem\\b");
    static const QRegularExpression youAndThem = labelPattern("\\byou and Them\\b");
    static const QRegularExpression caseyAndThem = labelPattern("\\bCasey and Them\\b");
    static const QRegularExpression encourageCasey =
        labelPattern("^Encourage Casey\\b", QRegularExpression::CaseInsensitiveOption);

    const QString counterpart = context.mainCounterpart();
    const QString bothOfUs = context.youLabel + QStringLiteral(" and ") + counterpart;
    QString result = replaceLiterally(text, me, context.youLabel);
    result = replaceLiterally(result, themOne, counterpart);
    result = replaceLiterally(result, them, counterpart);
    result = replaceLiterally(result, youAndThem, bothOfUs);
    result = replaceLiterally(result, caseyAndThem, bothOfUs);
    if (counterpart.toLower().startsWith(QLatin1String("casey"))
        && result.toLower().startsWith(QLatin1String("encourage casey")))
        result = replaceLiterally(result, encourageCasey, QStringLiteral("Next time, you"));
    return result;
}

QString displaySpeakerLabel(const QString& speakerLabel, const MeetingCoachContext& context)
{
    if (isRecorderLabel(speakerLabel))
        return recorderWord;
    if (speakerLabel.toLower().startsWith(QLatin1String("them")))
        return context.mainCounterpart();
    return speakerLabel;
}

QString ownerForSpeaker(const QString& speakerLabel, const MeetingCoachContext& context)
{
    if (isRecorderLabel(speakerLabel))
        return context.youLabel;
    return displaySpeakerLabel(speakerLabel, context);
}

}  // namespace vesk::MeetingCoach
