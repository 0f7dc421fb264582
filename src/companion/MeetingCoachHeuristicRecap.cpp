#include "companion/MeetingCoachHeuristicRecap.h"

#include "companion/MeetingCoachClassifiers.h"
#include "companion/MeetingCoachLabels.h"
#include "companion/MeetingCoachTables.h"
#include "companion/MeetingCoachWords.h"
#include "core/SentenceEnds.h"
#include "core/TextShortening.h"
#include "core/WordSplitter.h"

#include <QRegularExpression>
#include <functional>

namespace vesk::MeetingCoach {

const QString noContentSummary = QStringLiteral(
    "Not enough clear project content yet to summarise \u2014 try Refresh after transcription finishes.");
const QString noUsableLineSummary = QStringLiteral("Meeting covered a few open items \u2014 see takeaways below.");

namespace {

// A clean line and a kept sentence have more words than this.
constexpr qsizetype fewestSentenceWords = 6;
constexpr int adTrackingWordsNeeded = 2;
constexpr qsizetype longestSentence = 160;
constexpr qsizetype cutSentenceLength = 157;
constexpr qsizetype lastCleanLines = 3;
constexpr qsizetype summaryDecisions = 3;
constexpr qsizetype summaryCannedTakeaways = 2;
constexpr qsizetype cannedSummarySentences = 2;

const QString normalPriority = QStringLiteral("normal");
const QString criticalPriority = QStringLiteral("critical");

using Condition = std::function<bool(const QString& lowerText)>;

// Whether the lower-cased text holds any (or all) of the phrases as whole words.
Condition wholeWordsCondition(std::initializer_list<const char*> phrases, bool needsAll)
{
    QStringList list;
    for (const char* phrase : phrases)
        list << QLatin1String(phrase);
    return [list, needsAll](const QString& text) {
        const auto said = [&](const QString& phrase) { return containsWholeWords(text, phrase); };
        return needsAll ? std::all_of(list.cbegin(), list.cend(), said) : std::any_of(list.cbegin(), list.cend(), said);
    };
}

Condition anyOf(std::initializer_list<const char*> phrases)
{
    return wholeWordsCondition(phrases, false);
}

Condition allOf(std::initializer_list<const char*> phrases)
{
    return wholeWordsCondition(phrases, true);
}

Condition either(Condition first, Condition second)
{
    return [first, second](const QString& text) { return first(text) || second(text); };
}

Condition both(Condition first, Condition second)
{
    return [first, second](const QString& text) { return first(text) && second(text); };
}

// The playbook's conditions.
const Condition headCode = anyOf({"base code", "head tag", "site wide", "site-wide"});
const Condition duplicateDataset = either(anyOf({"two data", "duplicate"}), allOf({"210", "531"}));
const Condition crmSync = both(anyOf({"brightmoor"}), anyOf({"back again", "two way", "two-way", "crm"}));
const Condition crmTwoWay = both(anyOf({"brightmoor"}), anyOf({"back again", "two-way", "two way"}));
const Condition notFiring = anyOf({"not detected", "not active", "source code"});
const Condition testEvents = anyOf({"test event", "events manager"});

// The playbook names the client and the person it was written for; such a text is only used in a meeting
// where that name was said.
const char* const namesInCannedTexts[] = {"Brightmoor", "Morgan"};

bool namesOnlyWhatWasSaid(const QString& cannedText, const QString& lowerSaid)
{
    for (const char* name : namesInCannedTexts) {
        const QString spelled = QLatin1String(name);
        if (cannedText.contains(spelled) && !containsWholeWords(lowerSaid, spelled.toLower()))
            return false;
    }
    return true;
}

struct CannedText {
    Condition condition;
    QString text;
};

// A sentence cut after a Latin mark is read without it, as English sentences always were here; a Chinese or
// Japanese mark stays, since sentences of those scripts join without a blank and the mark is what parts them.
QString withoutLatinEnd(QString sentence)
{
    while (!sentence.isEmpty() && SentenceEnds::isLatinMark(sentence.back()))
        sentence.chop(1);
    return sentence;
}

QString joinedLower(const QStringList& texts)
{
    return texts.join(QLatin1Char(' ')).toLower();
}

QString takeawayOrCleaned(const QString& text)
{
    return adTrackingTakeaway(text).value_or(cleanSentence(text));
}

MeetingCoachNextStep newStep(const QString& owner, const QString& task, const QString& priority)
{
    return {QUuid::createUuid(), owner, task, priority};
}

QStringList lastOf(const QStringList& list, qsizetype count)
{
    return list.mid(std::max<qsizetype>(0, list.size() - count));
}

}  // namespace

QString coachingTipForShare(int youPercent)
{
    if (youPercent >= mostlyYouPercent)
        return QStringLiteral("You spoke most of this meeting \u2014 next time, hand the floor back with a question one "
                              "sentence earlier.");
    if (youPercent > mostlyThemPercent)
        return QStringLiteral("Talk time looked balanced. Keep confirming owners and deadlines out loud before you "
                              "leave.");
    return QStringLiteral("They carried most of the airtime \u2014 come in with one sharper clarifying question "
                          "earlier.");
}

QString cleanSentence(const QString& text)
{
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    QString sentence = QString(text).replace(whiteSpace, QStringLiteral(" ")).trimmed();
    for (const char* prefix : fillerPrefixes) {
        const QLatin1String filler(prefix);
        if (sentence.toLower().startsWith(filler))
            sentence.remove(0, filler.size());
    }
    return TextShortening::shortened(sentence, longestSentence, cutSentenceLength).trimmed();
}

bool isCommitment(const QString& text)
{
    return containsAny(text.toLower(), commitmentCues) && blankWords(text).size() >= fewestSentenceWords;
}

bool isAdTrackingTopic(const QString& text)
{
    return countContainedWholeWords(text.toLower(), adTrackingWords) >= adTrackingWordsNeeded;
}

QStringList adTrackingTakeaways(const QStringList& texts)
{
    const QString said = joinedLower(texts);
    if (!isAdTrackingTopic(said))
        return {};
    static const CannedText rules[] = {
        {headCode, QStringLiteral("Install Meta Pixel base code site-wide on marketing domains (head tag).")},
        {anyOf({"stape"}),
         QStringLiteral("Skip Stape Conversions API gateway for now \u2014 paid subscription required.")},
        {duplicateDataset, QStringLiteral("Consolidate to one Brightmoor dataset \u2014 keep the dataset with ad "
                                          "history, archive the empty duplicate.")},
        {crmSync, QStringLiteral("Brightmoor CRM two-way lead sync uses a separate Meta app from the pixel.")},
        {notFiring, QStringLiteral("Pixel not detected in page source \u2014 verify env variable, accept cookies, and "
                                   "redeploy production.")},
        {testEvents, QStringLiteral("Validate pixel via Events Manager \u2192 Test Events after events are "
                                    "configured.")},
        {anyOf({"added you", "add you in", "ads account"}),
         QStringLiteral("Grant Morgan access to the Meta ads/business account for pixel and events troubleshooting.")},
        {anyOf({"instant form", "lead form"}),
         QStringLiteral("Instant lead forms capture leads in Meta; pixel still needed for site click-through "
                        "tracking.")},
    };
    QStringList takeaways;
    for (const CannedText& rule : rules) {
        if (rule.condition(said) && namesOnlyWhatWasSaid(rule.text, said))
            takeaways << rule.text;
    }
    return takeaways.mid(0, maximumCannedTakeaways);
}

std::optional<QString> adTrackingSummary(const QStringList& texts)
{
    const QString said = joinedLower(texts);
    if (!isAdTrackingTopic(said))
        return std::nullopt;
    static const CannedText sentences[] = {
        {[](const QString&) { return true; },
         QStringLiteral("Worked through Meta Pixel setup and Brightmoor lead-tracking integration.")},
        {anyOf({"stape", "paid"}), QStringLiteral("Skipped the paid Stape/server-side gateway and installed "
                                                  "client-side pixel base code instead.")},
        {anyOf({"two data", "duplicate", "531", "210"}),
         QStringLiteral("Found duplicate Brightmoor datasets and agreed to keep the one attached to active ads.")},
        {notFiring, QStringLiteral("Pixel was not yet firing on production \u2014 needs debugging (env vars, cookie "
                                   "consent, redeploy).")},
    };
    QStringList chosen;
    for (const CannedText& sentence : sentences) {
        if (sentence.condition(said) && namesOnlyWhatWasSaid(sentence.text, said))
            chosen << sentence.text;
    }
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen.mid(0, cannedSummarySentences).join(QLatin1Char(' '));
}

std::optional<QString> adTrackingTakeaway(const QString& text)
{
    const QString line = text.toLower();
    if (!isAdTrackingTopic(line))
        return std::nullopt;
    static const CannedText rules[] = {
        {anyOf({"base code", "head"}),
         QStringLiteral("Install Meta Pixel base code in the site head across marketing domains.")},
        {anyOf({"not detected", "not active"}), QStringLiteral("Pixel not yet connected \u2014 check deployment, env "
                                                               "vars, and cookie consent before retesting.")},
        {anyOf({"dataset", "data set"}),
         QStringLiteral("Use a single Brightmoor dataset tied to active ads; remove or archive duplicates.")},
    };
    for (const CannedText& rule : rules) {
        if (rule.condition(line)) {
            if (!namesOnlyWhatWasSaid(rule.text, line))
                return std::nullopt;
            return rule.text;
        }
    }
    return std::nullopt;
}

QList<MeetingCoachNextStep> adTrackingNextSteps(const QStringList& texts, const MeetingCoachContext& context)
{
    const QString said = joinedLower(texts);
    if (!isAdTrackingTopic(said))
        return {};
    const QString counterpart = context.mainCounterpart();
    const struct {
        Condition condition;
        QString owner;
        QString task;
        QString priority;
    } rules[] = {
        {anyOf({"not detected", "not active", "source code", "environment"}), context.youLabel,
         QStringLiteral("Debug Meta Pixel on production \u2014 confirm env variable, cookie banner reload, and visible "
                        "base code in source."),
         criticalPriority},
        {testEvents, counterpart,
         QStringLiteral("Run Events Manager test events after accepting cookies on the live site."), normalPriority},
        {duplicateDataset, counterpart,
         QStringLiteral("Archive the unused Brightmoor dataset and confirm ads use the active dataset only."),
         normalPriority},
        {crmTwoWay, context.youLabel,
         QStringLiteral("Continue Meta app setup for Brightmoor CRM two-way lead sync (separate from pixel)."),
         normalPriority},
    };
    QList<MeetingCoachNextStep> steps;
    for (const auto& rule : rules) {
        if (rule.condition(said) && namesOnlyWhatWasSaid(rule.task, said))
            steps << newStep(rule.owner, rule.task, rule.priority);
    }
    return steps;
}

std::optional<MeetingCoachNextStep> nextStepFromSegment(const MeetingCoachEntry& segment,
                                                        const MeetingCoachContext& context)
{
    const QString text = segment.text.trimmed();
    if (!isCommitment(text) || isSmallTalk(text) || isOffTopic(text) || isNoise(text))
        return std::nullopt;
    const QString task = takeawayOrCleaned(text);
    if (isJunk(task))
        return std::nullopt;
    return newStep(ownerForSpeaker(segment.speakerLabel, context), task, normalPriority);
}

QString summaryFromLines(const QStringList& lines, const MeetingCoachContext& context)
{
    QStringList cleaned;
    for (const QString& line : lines) {
        const QString sentence = relabel(cleanSentence(line), context);
        if (!sentence.isEmpty())
            cleaned << sentence;
    }
    if (cleaned.isEmpty())
        return noUsableLineSummary;
    return WordSplitter::joinAtSeams(cleaned);
}

QString heuristicSummary(const QStringList& workingTexts, const MeetingCoachContext& context,
                         const QStringList& decisions, const QStringList& cannedTakeaways, const QStringList& cleanLines)
{
    if (const std::optional<QString> canned = adTrackingSummary(workingTexts))
        return *canned;
    if (!decisions.isEmpty())
        return summaryFromLines(decisions.mid(0, summaryDecisions), context);
    if (!cannedTakeaways.isEmpty())
        return cannedTakeaways.mid(0, summaryCannedTakeaways).join(QLatin1Char(' '));
    if (cleanLines.isEmpty())
        return noContentSummary;
    if (cleanLines.size() == 1)
        return takeawayOrCleaned(cleanLines.constFirst());
    QStringList lines;
    for (const QString& line : lastOf(cleanLines, lastCleanLines))
        lines << takeawayOrCleaned(line);
    return summaryFromLines(lines, context);
}

MeetingCoachRecap heuristicRecap(const QList<MeetingCoachEntry>& segments, const MeetingCoachContext& context,
                                 int youPercent, int themPercent, std::stop_token stop)
{
    QList<MeetingCoachEntry> working;
    for (const MeetingCoachEntry& segment : segments) {
        if (stop.stop_requested())
            return {};
        if (projectScore(segment.text, context) >= projectContentScore && !isSmallTalk(segment.text))
            working << segment;
    }
    if (working.isEmpty())
        working = segments;
    QStringList workingTexts;
    for (const MeetingCoachEntry& segment : working)
        workingTexts << segment.text;

    QStringList cleanLines;
    for (const QString& text : workingTexts) {
        if (stop.stop_requested())
            return {};
        const QString line = text.trimmed();
        if (blankWords(line).size() >= fewestSentenceWords && !isSmallTalk(line) && !isOffTopic(line)
            && !isNoise(line))
            cleanLines << line;
    }
    QStringList decisions;
    for (const QString& line : cleanLines) {
        for (const QString& piece : SentenceEnds::cutAfterEnds(line)) {
            const QString sentence = withoutLatinEnd(piece).trimmed();
            if (blankWords(sentence).size() >= fewestSentenceWords && !isSmallTalk(sentence) && !isOffTopic(sentence)
                && hasDecisionCue(sentence))
                decisions << sentence;
        }
    }
    const QStringList canned = adTrackingTakeaways(workingTexts);

    MeetingCoachRecap recap;
    recap.summary = heuristicSummary(workingTexts, context, decisions, canned, cleanLines);
    QStringList takeaways = canned;
    if (takeaways.isEmpty()) {
        for (const QString& decision : decisions) {
            const QString takeaway = takeawayOrCleaned(decision);
            if (!takeaway.isEmpty() && !isJunk(takeaway))
                takeaways << takeaway;
        }
    }
    if (takeaways.isEmpty()) {
        for (const QString& line : lastOf(cleanLines, lastCleanLines))
            takeaways << takeawayOrCleaned(line);
    }
    recap.keyTakeaways = takeaways.mid(0, maximumTakeaways);

    for (const MeetingCoachEntry& segment : working) {
        if (recap.nextSteps.size() == maximumNextSteps)
            break;
        if (const std::optional<MeetingCoachNextStep> step = nextStepFromSegment(segment, context))
            recap.nextSteps << *step;
    }
    if (const QList<MeetingCoachNextStep> cannedSteps = adTrackingNextSteps(workingTexts, context);
        !cannedSteps.isEmpty())
        recap.nextSteps = cannedSteps.mid(0, maximumNextSteps);

    recap.coachingTip = coachingTipForShare(youPercent);
    recap.youTalkPercent = youPercent;
    recap.themTalkPercent = themPercent;
    recap.generatedAt = QDateTime::currentDateTimeUtc();
    recap.source = MeetingCoachRecap::Source::heuristic;
    return recap;
}

}  // namespace vesk::MeetingCoach
