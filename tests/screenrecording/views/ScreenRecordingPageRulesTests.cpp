#include "screenrecording/views/ScreenRecordingPageRules.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace vesk {
namespace {

namespace Rules = ScreenRecordingPageRules;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

TEST(ScreenRecordingPageRulesTest, TimesReadAsMinutesAndSecondsWithoutCappingTheMinutes)
{
    struct Case {
        int seconds;
        const char* text;
    };
    for (const Case& c : {Case{0, "00:00"}, Case{59, "00:59"}, Case{60, "01:00"}, Case{3725, "62:05"},
                          Case{6000, "100:00"}})
        EXPECT_EQ(Rules::elapsedText(c.seconds), QLatin1String(c.text)) << c.seconds;
    EXPECT_EQ(Rules::takeLengthText(59.9), "00:59") << "a take's seconds are truncated, not rounded";
    EXPECT_EQ(Rules::takeLengthText(kNaN), "00:00");
    EXPECT_EQ(Rules::trimPositionText(0.0), "0.0s");
    EXPECT_EQ(Rules::trimPositionText(4.95), "5.0s");
    EXPECT_EQ(Rules::trimPositionText(12.34), "12.3s");
}

TEST(ScreenRecordingPageRulesTest, TheUploadPercentIsTheWholePartOfTheFraction)
{
    struct Case {
        double fraction;
        const char* text;
    };
    for (const Case& c : {Case{0.0, "0%"}, Case{0.5, "50%"}, Case{0.999, "99%"}, Case{1.0, "100%"}, Case{kNaN, "0%"}})
        EXPECT_EQ(Rules::percentText(c.fraction), QLatin1String(c.text)) << c.fraction;
}

TEST(ScreenRecordingPageRulesTest, QualitiesAndDisplaysAreLabelledForThePickers)
{
    EXPECT_EQ(Rules::qualityLabel(ScreenRecordingQuality::efficient), "720p");
    EXPECT_EQ(Rules::qualityLabel(ScreenRecordingQuality::high), "1080p");
    EXPECT_EQ(Rules::qualityLabel(ScreenRecordingQuality::ultra), "1440p");
    EXPECT_EQ(Rules::qualityDescription(ScreenRecordingQuality::efficient),
              QString::fromUtf8("Lightest on the processor \u2014 fine for long takes"));
    EXPECT_EQ(Rules::qualityDescription(ScreenRecordingQuality::high), "Sharp enough for most product demos");
    EXPECT_EQ(Rules::qualityDescription(ScreenRecordingQuality::ultra), "Best UI text clarity");

    EXPECT_EQ(Rules::displayLabel({2, QRect(0, 0, 1920, 1080), QString()}), QString::fromUtf8("Display 2 (1920\u00D71080)"));
    EXPECT_EQ(Rules::displayLabel({7, QRect(1920, 0, 1280, 1024), QStringLiteral("HDMI-1")}),
              QString::fromUtf8("HDMI-1 (1280\u00D71024)"));
}

TEST(ScreenRecordingPageRulesTest, ASavedTakeShowsItsLengthAndWhenItWasMade)
{
    ScreenRecordingDraft draft;
    draft.duration = 125.7;
    draft.createdAt = QDateTime(QDate(2026, 3, 4), QTime(9, 30));
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QString detail = Rules::draftDetailText(draft, english);
    EXPECT_TRUE(detail.startsWith(QString::fromUtf8("02:05 \u00B7 3/4/26 9:30"))) << detail.toStdString();
    EXPECT_TRUE(detail.endsWith(QLatin1String("AM"))) << detail.toStdString();
}

TEST(ScreenRecordingPageRulesTest, TheChosenDisplayFallsBackToTheFirstWhileThePickerKeepsAStaleSelection)
{
    const QList<CaptureDisplay> displays{{1, QRect(0, 0, 1920, 1080), {}}, {2, QRect(1920, 0, 1280, 1024), {}}};
    EXPECT_EQ(Rules::chosenDisplay(displays, 2)->displayID, 2u);
    EXPECT_EQ(Rules::chosenDisplay(displays, std::nullopt)->displayID, 1u);
    EXPECT_EQ(Rules::chosenDisplay(displays, 9)->displayID, 1u) << "a display that went away";
    EXPECT_EQ(Rules::pickedDisplayID(displays, 9), 9u) << "the picker and the key keep the stale ID";
    EXPECT_FALSE(Rules::chosenDisplay({}, 1));
    EXPECT_EQ(Rules::pickedDisplayID({}, std::nullopt), 0u);
    EXPECT_EQ(Rules::previewKey(true, 2, false), "1-2-0");
    EXPECT_EQ(Rules::previewKey(false, 0, true), "0-0-1");
}

TEST(ScreenRecordingPageRulesTest, OnlyIdleAndFailedAreTheSetupState)
{
    using Phase = ScreenRecordingPhase;
    for (const Phase& phase : {Phase::idle(), Phase::failed("x")})
        EXPECT_TRUE(Rules::isSetupState(phase));
    for (const Phase& phase : {Phase::preparing(), Phase::permissionRequired("x"), Phase::recording(), Phase::paused(),
                               Phase::transcribing(), Phase::trimming(), Phase::uploading(0.5),
                               Phase::done(QUrl("https://w.example/v"), "v")})
        EXPECT_FALSE(Rules::isSetupState(phase));
    // A failure while a take is open (an upload refused or out of reach) keeps the take's editor.
    EXPECT_FALSE(Rules::isSetupState(Phase::failed("x"), true));
    EXPECT_TRUE(Rules::isSetupState(Phase::idle(), true));
    const struct {
        Phase phase;
        bool hasOpenTake;
        bool edits;
    } cases[] = {
        {Phase::trimming(), true, true}, {Phase::failed("x"), true, true},  {Phase::failed("x"), false, false},
        {Phase::idle(), true, false},    {Phase::uploading(0.5), true, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Rules::editsTake(c.phase, c.hasOpenTake), c.edits) << c.phase.message().toStdString() << c.hasOpenTake;
}

TEST(ScreenRecordingPageRulesTest, TheEditorIsGivenARangeOfAtLeastATenthOfASecondInsideTheTake)
{
    struct Case {
        double duration, trimStart, trimEnd;
        Rules::TrimValues expected;
    };
    for (const Case& c : {Case{60, 0, 60, {0, 60, 60}}, Case{60, 10, 5, {4.9, 5, 60}}, Case{0, 0, 0, {0, 0.1, 0.1}},
                          Case{kNaN, 3, 8, {0, 0.1, 0.1}}, Case{kInfinity, 0, 1, {0, 0.1, 0.1}},
                          Case{30, -2, 90, {0, 30, 30}}}) {
        const Rules::TrimValues got = Rules::trimValues(c.duration, c.trimStart, c.trimEnd);
        EXPECT_NEAR(got.start, c.expected.start, 1e-9) << c.duration << " " << c.trimStart << " " << c.trimEnd;
        EXPECT_NEAR(got.end, c.expected.end, 1e-9) << c.duration << " " << c.trimStart << " " << c.trimEnd;
        EXPECT_NEAR(got.length, c.expected.length, 1e-9) << c.duration;
    }
}

TEST(ScreenRecordingPageRulesTest, TheSlidersKeepATenthOfASecondBetweenStartAndEnd)
{
    EXPECT_NEAR(Rules::clampedTrimStart(20, 10), 9.9, 1e-9) << "start dragged past the end";
    EXPECT_EQ(Rules::clampedTrimStart(-4, 10), 0.0);
    EXPECT_EQ(Rules::clampedTrimStart(kNaN, 10), 0.0);
    EXPECT_EQ(Rules::clampedTrimStart(3, 10), 3.0);
    EXPECT_EQ(Rules::clampedTrimStart(3, 0.05), 0.0) << "an end below a tenth pins the start at 0";
    EXPECT_NEAR(Rules::clampedTrimEnd(1, 5, 60), 5.1, 1e-9) << "end dragged below the start";
    EXPECT_EQ(Rules::clampedTrimEnd(75, 5, 60), 60.0) << "end dragged past the take";
    EXPECT_EQ(Rules::clampedTrimEnd(30, 5, 60), 30.0);
}

}  // namespace
}  // namespace vesk
