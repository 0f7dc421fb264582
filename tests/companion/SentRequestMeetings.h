#pragma once

// Meetings whose review requests fit their context as they are built, kept with the request each has always been
// sent with (sent-requests/<name>.json): many of them with lines that end in blanks, which a review sends as they
// were said where no line qualified for the excerpts.
#include "CoachTestMeetings.h"
#include "ReviewPromptMeetings.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace vesk::test {

struct SentRequestMeeting {
    const char* name;
    QList<MeetingCoachEntry> lines;
    MeetingCoachContext context;
};

// The blanks a recogniser leaves at a line's end: a space, a tab, a no-break space and an ideographic space.
inline const QStringList trailingBlanks{QStringLiteral(" "), QStringLiteral("\t"), QString(QChar(0xA0)),
                                        QString(QChar(0x3000))};

// `count` lines of `texts` in turn, Me and Them taking turns a minute apart, each ending in `blanks` blanks of
// trailingBlanks in turn.
inline QList<MeetingCoachEntry> linesEndingInBlanks(const QStringList& texts, int count, int blanks)
{
    QList<MeetingCoachEntry> lines;
    for (int i = 0; i < count; ++i) {
        QString text = texts.at(i % texts.size());
        for (int b = 0; b < blanks; ++b)
            text += trailingBlanks.at((i + b) % trailingBlanks.size());
        lines << line(i % 2 == 0 ? "Me" : "Them", text, i);
    }
    return lines;
}

inline MeetingCoachContext sentRequestContext(const QString& counterpart, const QString& language)
{
    MeetingCoachContext context = coachContext({counterpart}, QStringLiteral("Android release and Meta pixel sync"),
                                               QStringLiteral("Brightside Shop"));
    context.language = language;
    return context;
}

// Replies too short to qualify for the excerpts, so that a meeting of them is sent as its last raw lines.
inline const QStringList englishReplies{"Sounds good.", "Yes, ship it.", "Okay then.", "Thanks, Alex!", "Right.",
                                        "Perfect, thanks.", "Mm-hm.", "Agreed."};
inline const QStringList germanReplies{QString::fromUtf8("Klingt gut."), QString::fromUtf8("Ja, ausliefern."),
                                       QString::fromUtf8("Alles klar."), QString::fromUtf8("Danke, Jürgen!"),
                                       QString::fromUtf8("Genau."), QString::fromUtf8("Passt, danke."),
                                       QString::fromUtf8("Stimmt."), QString::fromUtf8("Einverstanden.")};
inline const QStringList chineseReplies{QString::fromUtf8("好的。"), QString::fromUtf8("对。"),
                                        QString::fromUtf8("谢谢！"), QString::fromUtf8("嗯。")};

// The most blanks each of 40 English replies can end in with the request still fitting its context and answer.
inline constexpr int mostBlanksThatFit = 105;

inline QList<SentRequestMeeting> sentRequestMeetings()
{
    const MeetingCoachContext english = sentRequestContext(QStringLiteral("Alex"), QStringLiteral("en"));
    const MeetingCoachContext german = sentRequestContext(QString::fromUtf8("Jürgen"), QStringLiteral("de"));
    const MeetingCoachContext chinese = sentRequestContext(QString::fromUtf8("张伟"), QStringLiteral("zh"));
    // Qualifying lines said with blanks at their end, between short replies that end in blanks too.
    QList<MeetingCoachEntry> englishMixed = linesEndingInBlanks(englishReplies, 12, 2);
    for (int i = 0; i < 12; i += 3)
        englishMixed[i].text = englishSprintMeeting.lines.at(i % englishSprintMeeting.lines.size()).text
                               + trailingBlanks.at(i % trailingBlanks.size());
    QList<MeetingCoachEntry> germanMixed = linesEndingInBlanks(germanReplies, 12, 3);
    for (int i = 0; i < 12; i += 2)
        germanMixed[i].text = germanSprintMeeting.lines.at(i % germanSprintMeeting.lines.size()).text
                              + trailingBlanks.at(i % trailingBlanks.size());
    return {
        {"english-replies", linesEndingInBlanks(englishReplies, 8, 1), english},
        {"english-replies-many-blanks", linesEndingInBlanks(englishReplies, 16, 7), english},
        {"english-replies-past-forty", linesEndingInBlanks(englishReplies, 55, 2), english},
        {"english-replies-most-blanks", linesEndingInBlanks(englishReplies, 40, mostBlanksThatFit), english},
        {"english-blank-lines", linesEndingInBlanks({QString(), "Hm."}, 6, 3), english},
        {"english-mixed", englishMixed, english},
        {"english-sprint", sprintMeetingLines(englishSprintMeeting).mid(0, 30), english},
        {"german-replies", linesEndingInBlanks(germanReplies, 10, 2), german},
        {"german-mixed", germanMixed, german},
        {"german-sprint", sprintMeetingLines(germanSprintMeeting).mid(0, 30), german},
        {"chinese-replies", linesEndingInBlanks(chineseReplies, 9, 2), chinese},
    };
}

}  // namespace vesk::test
