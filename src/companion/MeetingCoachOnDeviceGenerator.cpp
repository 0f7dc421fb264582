#include "companion/MeetingCoachOnDeviceGenerator.h"

#include "core/DiagnosticsLogger.h"

#include <QUuid>

namespace vesk {

const QString MeetingCoachDraft::summaryGuide = QStringLiteral(
    "One or two sentences summarising decisions and technical work \u2014 not raw transcript quotes, side chat, or "
    "unrelated topics.");
const QString MeetingCoachDraft::keyTakeawaysGuide = QStringLiteral(
    "3-6 concrete takeaways rewritten in your own words. No ASR fragments, noise tokens, or tangents.");
const QString MeetingCoachDraft::nextStepsGuide = QStringLiteral(
    "Action items with owners You or the named counterpart only \u2014 never invent names like Quentin.");
const QString MeetingCoachDraft::coachingTipGuide = QStringLiteral(
    "One short coaching tip aimed at You (the recorder), about talk time or follow-through on THIS meeting's topic.");
const QString MeetingCoachDraft::ownerGuide = QStringLiteral(
    "Owner: exactly 'You' for the recorder, or the counterpart's real name. Never 'Me', 'Them', or 'Casey and Them'.");
const QString MeetingCoachDraft::taskGuide = QStringLiteral("The concrete project task to do.");
const QString MeetingCoachDraft::priorityGuide = QStringLiteral("critical, normal, or low");

std::optional<std::chrono::seconds> MeetingCoachLanguageModel::longestExchange(const QString&, const QString&) const
{
    return std::nullopt;
}

QCoro::Task<std::optional<MeetingCoachRecap::ModelNotUsed>> UnavailableMeetingCoachModel::whyUnavailable(
    CancellationToken)
{
    co_return MeetingCoachRecap::ModelNotUsed::none;
}

QCoro::Task<MeetingCoachLanguageModel::Response> UnavailableMeetingCoachModel::respond(QString, QString,
                                                                                       CancellationToken)
{
    co_return Response{std::nullopt, QStringLiteral("The on-device language model is not available."),
                       MeetingCoachRecap::ModelNotUsed::unreachable};
}

QCoro::Task<MeetingCoachOnDeviceGenerator::Outcome> MeetingCoachOnDeviceGenerator::generate(QString excerpts,
                                                                                              MeetingCoachContext context,
                                                                                              int youPercent,
                                                                                              int themPercent,
                                                                                              CancellationToken cancel,
                                                                                              ModelAsked asked)
{
    using ModelNotUsed = MeetingCoachRecap::ModelNotUsed;
    const auto notUsed = [chosen = m_model.isChosen()](ModelNotUsed why) {
        return Outcome{std::nullopt, chosen ? why : ModelNotUsed::none};
    };
    if (excerpts.trimmed().isEmpty())
        co_return notUsed(ModelNotUsed::nothingToRead);
    // Each request built and awaited on its own (the await rule, core/Async.h).
    QCoro::Task<std::optional<ModelNotUsed>> checking = m_model.whyUnavailable(cancel);
    const std::optional<ModelNotUsed> unavailable = co_await checking;
    if (cancel.isCancelled())
        co_return Outcome{};
    if (unavailable)
        co_return notUsed(*unavailable);
    const QString told = instructions(context, youPercent, themPercent);
    const QString lines = prompt(excerpts);
    if (const std::optional<std::chrono::seconds> longest = m_model.longestExchange(told, lines); longest && asked)
        asked(*longest);
    QCoro::Task<MeetingCoachLanguageModel::Response> asking = m_model.respond(told, lines, cancel);
    const MeetingCoachLanguageModel::Response response = co_await asking;
    if (cancel.isCancelled())
        co_return Outcome{};
    if (!response.draft) {
        DiagnosticsLogger::shared().logLifecycle(QStringLiteral("meeting_coach_on_device_failed error=")
                                                 + response.errorDescription.left(loggedErrorLength));
        co_return notUsed(response.failure);
    }
    co_return Outcome{
        recapFromDraft(*response.draft, context, youPercent, themPercent, QDateTime::currentDateTimeUtc())};
}

QString MeetingCoachOnDeviceGenerator::instructions(const MeetingCoachContext& context, int youPercent, int themPercent)
{
    const QString you = context.youLabel;
    const QString counterpart = context.mainCounterpart();
    const QString title = context.meetingTitle.isEmpty() ? QStringLiteral("Untitled meeting") : context.meetingTitle;
    const QStringList lines{
        QStringLiteral("You are Meeting Coach for Vesk Assistant. Write a project meeting review."),
        QString(),
        context.speakerLegend(),
        context.focusLine(),
        context.clientName ? QStringLiteral("Client / project: ") + *context.clientName + QLatin1Char('.') : QString(),
        QString(),
        QStringLiteral("Hard rules:"),
        QStringLiteral("- \"Me\" in the transcript is ") + you + QStringLiteral(". Never call ") + you
            + QStringLiteral(" by the counterpart's name."),
        QStringLiteral("- \"Them\" is ") + counterpart + QStringLiteral(". Use \"") + counterpart
            + QStringLiteral("\" or \"You\" as owners \u2014 never \"Me\", \"Them\", or combined labels."),
        QStringLiteral("- Synthesise decisions in your own words. NEVER paste long ASR fragments, filler, or lines "
                       "containing kiss/whisper/laughter/sigh."),
        QStringLiteral("- Do NOT invent assignees, deadlines, or tasks (e.g. \"Quentin\", \"Contact Meta Support\", "
                       "\"testing in 3 weeks\") unless clearly stated."),
        QStringLiteral("- Cover the meeting's actual topic from the title and transcript (app work, Meta/pixel/ads/CRM "
                       "integrations, deploy, etc.)."),
        QStringLiteral("- IGNORE unrelated personal catch-up and side topics unless the meeting title is explicitly "
                       "about them."),
        QStringLiteral("- Do NOT mention church, worship, or festivals unless they appear as the main topic in the "
                       "meeting title."),
        QStringLiteral("- Summary: 1\u20132 sentences about decisions made."),
        QStringLiteral("- Key takeaways: 3\u20136 rewritten bullets."),
        QStringLiteral("- Next steps: concrete owned tasks only for ") + you + QStringLiteral(" or ") + counterpart
            + QLatin1Char('.'),
        QStringLiteral("- Coaching tip: address ") + you
            + QStringLiteral(" about this meeting's topic \u2014 not unrelated prior meetings."),
        QStringLiteral("- If ASR is messy, infer likely decisions from context; do not dump garbled quotes."),
        QString(),
        QStringLiteral("Talk split estimate: ") + you + QLatin1Char(' ') + QString::number(youPercent)
            + QStringLiteral("% \u00b7 ") + counterpart + QLatin1Char(' ') + QString::number(themPercent)
            + QStringLiteral("%."),
        QStringLiteral("Meeting title: ") + title + QLatin1Char('.'),
    };
    return lines.join(QLatin1Char('\n'));
}

QString MeetingCoachOnDeviceGenerator::prompt(const QString& excerpts)
{
    return QStringLiteral("Project-focused transcript excerpts:\n") + excerpts;
}

MeetingCoachRecap MeetingCoachOnDeviceGenerator::recapFromDraft(const MeetingCoachDraft& draft,
                                                                const MeetingCoachContext& context, int youPercent,
                                                                int themPercent, const QDateTime& now)
{
    MeetingCoachRecap recap;
    recap.summary = draft.summary;
    for (const QString& takeaway : draft.keyTakeaways) {
        if (!takeaway.trimmed().isEmpty())
            recap.keyTakeaways << takeaway;
    }
    for (const MeetingCoachNextStepDraft& step : draft.nextSteps) {
        const QString owner = step.owner.trimmed().isEmpty() ? context.youLabel : step.owner;
        const QString priority = step.priority.isEmpty() ? QStringLiteral("normal") : step.priority;
        recap.nextSteps << MeetingCoachNextStep{QUuid::createUuid(), owner, step.task, priority};
    }
    recap.coachingTip = draft.coachingTip;
    recap.youTalkPercent = youPercent;
    recap.themTalkPercent = themPercent;
    recap.generatedAt = now;
    recap.source = MeetingCoachRecap::Source::localModel;
    return recap;
}

}  // namespace vesk
