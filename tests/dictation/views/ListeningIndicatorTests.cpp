#include "FakeClock.h"
#include "EventLoop.h"
#include "Screenshots.h"

#include "widgets/BusySpinner.h"
#include "dictation/views/DictationListeningIndicatorController.h"
#include "dictation/views/DictationListeningWaveformView.h"
#include "widgets/FloatingPanel.h"
#include "dictation/views/ListeningIndicatorLayout.h"
#include "dictation/views/ListeningLevelMeter.h"
#include "dictation/views/ThinProgressBar.h"
#include "dictation/views/TranscribingProgress.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

namespace vesk {
namespace {

using Mode = ListeningIndicatorMode;
using Element = ListeningIndicatorLayout::Element;

// ---- Layout of each mode ---------------------------------------------------------------------------------------

struct LayoutCase {
    Mode mode;
    double textWidth;
    QSize size;
    int radius;
    Element visible;
    QRect label;
    QRect spinner;
    QRect waveform;
    QRect progressBar;
};

class PillLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(PillLayout, SizesAndFramesFollowTheModeAndTheTextWidth)
{
    const LayoutCase& c = GetParam();
    const ListeningIndicatorLayout layout = ListeningIndicatorLayout::forMode(c.mode, c.textWidth);
    EXPECT_EQ(layout.size, c.size);
    EXPECT_EQ(layout.cornerRadius, c.radius);
    EXPECT_EQ(layout.visibleElement, c.visible);
    EXPECT_EQ(layout.label, c.label);
    EXPECT_EQ(layout.spinner, c.spinner);
    EXPECT_EQ(layout.waveform, c.waveform);
    EXPECT_EQ(layout.progressBar, c.progressBar);
}

// Frames in top-left coordinates: a bottom-left frame (x, y, w, h) in a pill of height H sits at H - y - h.
INSTANTIATE_TEST_SUITE_P(
    ListeningIndicator, PillLayout,
    ::testing::Values(
        LayoutCase{Mode::loadingModel, 100.0, {152, 36}, 18, Element::spinner, {36, 10, 104, 16}, {12, 10, 16, 16},
                   {12, 11, 28, 14}, {12, 22, 128, 4}},
        LayoutCase{Mode::preparingMic, 99.2, {152, 36}, 18, Element::spinner, {36, 10, 104, 16}, {12, 10, 16, 16},
                   {12, 11, 28, 14}, {12, 22, 128, 4}},
        LayoutCase{Mode::listening, 100.0, {164, 36}, 18, Element::waveform, {48, 10, 104, 16}, {12, 10, 16, 16},
                   {12, 11, 28, 14}, {12, 22, 140, 4}},
        LayoutCase{Mode::transcribing, 100.0, {144, 50}, 14, Element::progressBar, {12, 12, 104, 16},
                   {12, 12, 16, 16}, {12, 18, 28, 14}, {12, 36, 120, 4}},
        LayoutCase{Mode::transcribing, 130.5, {159, 50}, 14, Element::progressBar, {12, 12, 135, 16},
                   {12, 12, 16, 16}, {12, 18, 28, 14}, {12, 36, 135, 4}}));

struct TextCase {
    Mode mode;
    const char* text;
};

class PillText : public ::testing::TestWithParam<TextCase> {};

TEST_P(PillText, NamesWhatTheDictationIsDoing)
{
    EXPECT_EQ(ListeningIndicatorLayout::text(GetParam().mode, QStringLiteral("Right Alt")),
              QString::fromUtf8(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(ListeningIndicator, PillText,
                         ::testing::Values(TextCase{Mode::loadingModel, "Loading..."},
                                           TextCase{Mode::preparingMic, "Starting mic…"},
                                           TextCase{Mode::listening, "Listening… tap Right Alt to finish"},
                                           TextCase{Mode::transcribing, "Transcribing…"}));

TEST(ListeningIndicatorLayout, SitsCentredFortyEightAboveTheBottomOfTheAvailableArea)
{
    // A panel along the bottom leaves 1280 x 770 available from (0, 0).
    EXPECT_EQ(ListeningIndicatorLayout::origin(QRect(0, 0, 1280, 770), QSize(164, 36)), QPoint(558, 686));
    // A second screen to the right, with a panel on top.
    EXPECT_EQ(ListeningIndicatorLayout::origin(QRect(1280, 30, 1920, 1050), QSize(144, 50)), QPoint(2168, 982));
}

// ---- Level meter -----------------------------------------------------------------------------------------------

TEST(ListeningLevelMeter, RisesAtOnceAndDecaysByAFixedFactor)
{
    ListeningLevelMeter meter;
    EXPECT_TRUE(meter.updateLevel(0.5f));
    EXPECT_FLOAT_EQ(meter.smoothedLevel(), 0.5f);
    EXPECT_TRUE(meter.isShowingVoice());
    EXPECT_DOUBLE_EQ(meter.barLevels()[2], 1.0);
    EXPECT_NEAR(meter.barLevels()[0], 0.14 + 0.72 * 0.86, 1e-12);
    EXPECT_NEAR(meter.barLevels()[1], 0.14 + 0.88 * 0.86, 1e-12);
    EXPECT_EQ(meter.barLevels()[0], meter.barLevels()[4]);
    EXPECT_EQ(meter.barLevels()[1], meter.barLevels()[3]);

    meter.updateLevel(0.0f);
    EXPECT_FLOAT_EQ(meter.smoothedLevel(), 0.43f);
    meter.updateLevel(0.0f);
    EXPECT_FLOAT_EQ(meter.smoothedLevel(), 0.3698f);
    EXPECT_TRUE(meter.isShowingVoice());

    // A quieter reading than the decayed level does not pull it down faster.
    meter.updateLevel(0.2f);
    EXPECT_FLOAT_EQ(meter.smoothedLevel(), 0.3698f * 0.86f);
}

TEST(ListeningLevelMeter, ReturnsToRestAtTheFirstDecayBelowTheThreshold)
{
    ListeningLevelMeter meter;
    meter.updateLevel(0.5f);
    int updates = 0;
    float expected = 0.5f;
    while (meter.isShowingVoice()) {
        expected *= 0.86f;
        const bool changed = meter.updateLevel(0.0f);
        ++updates;
        EXPECT_TRUE(changed);
        EXPECT_FLOAT_EQ(meter.smoothedLevel(), expected);
        ASSERT_LT(updates, 100);
    }
    EXPECT_LT(meter.smoothedLevel(), 0.011f);
    EXPECT_GE(meter.smoothedLevel() / 0.86f, 0.011f) << "the previous value was still audible";
    for (double bar : meter.barLevels())
        EXPECT_EQ(bar, 0.14);
    EXPECT_FALSE(meter.updateLevel(0.0f)) << "silence after rest changes nothing";
}

struct ThresholdCase {
    float level;
    bool showsVoice;
    float smoothed;
};

class MeterThreshold : public ::testing::TestWithParam<ThresholdCase> {};

TEST_P(MeterThreshold, FromSilence)
{
    ListeningLevelMeter meter;
    const ThresholdCase& c = GetParam();
    EXPECT_EQ(meter.updateLevel(c.level), c.showsVoice);
    EXPECT_EQ(meter.isShowingVoice(), c.showsVoice);
    EXPECT_FLOAT_EQ(meter.smoothedLevel(), c.smoothed);
    if (!c.showsVoice) {
        EXPECT_EQ(meter.barLevels()[2], 0.14);
    }
}

INSTANTIATE_TEST_SUITE_P(ListeningLevelMeter, MeterThreshold,
                         ::testing::Values(ThresholdCase{0.011f, true, 0.011f}, ThresholdCase{0.0109f, false, 0.0f},
                                           ThresholdCase{-0.4f, false, 0.0f}, ThresholdCase{1.7f, true, 1.0f},
                                           ThresholdCase{std::numeric_limits<float>::quiet_NaN(), false, 0.0f},
                                           ThresholdCase{0.055f, true, 0.055f}));

TEST(ListeningLevelMeter, BarsFollowTheSquareRootOfTheLevelUpToFullScale)
{
    const auto quarter = ListeningLevelMeter::barsFor(0.055f / 4);
    EXPECT_NEAR(quarter[2], 0.14 + 0.86 * 0.5, 1e-6);
    EXPECT_NEAR(quarter[0], 0.14 + 0.72 * 0.86 * 0.5, 1e-6);
    EXPECT_DOUBLE_EQ(ListeningLevelMeter::barsFor(0.055f)[2], 1.0);
    EXPECT_DOUBLE_EQ(ListeningLevelMeter::barsFor(0.9f)[2], 1.0);
}

TEST(DictationListeningWaveformView, DrawsFiveCentredBarsThreeWideAtAPitchOfFive)
{
    DictationListeningWaveformView view;
    view.resize(28, 14);
    auto bars = view.barRects();
    ASSERT_EQ(bars.size(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_DOUBLE_EQ(bars[i].x(), 2.5 + 5 * i);
        EXPECT_DOUBLE_EQ(bars[i].width(), 3.0);
        EXPECT_DOUBLE_EQ(bars[i].height(), 3.0) << "a resting bar (0.14 x 14) is drawn at the 3-point minimum";
        EXPECT_DOUBLE_EQ(bars[i].center().y(), 7.0);
    }
    view.updateLevel(0.5f);
    bars = view.barRects();
    EXPECT_DOUBLE_EQ(bars[2].height(), 14.0);
    EXPECT_DOUBLE_EQ(bars[2].y(), 0.0);
    EXPECT_NEAR(bars[0].height(), (0.14 + 0.72 * 0.86) * 14, 1e-9);
}

// ---- Transcribing progress -------------------------------------------------------------------------------------

TEST(TranscribingProgress, CreepsTowardsFullAndFillsTheBarAfter106Steps)
{
    double p = TranscribingProgress::initial;
    p = TranscribingProgress::advance(p);
    EXPECT_NEAR(p, 0.0708, 1e-12);
    int steps = 1;
    int firstFixedStep = 0;
    while (p < 1.0) {
        const double next = TranscribingProgress::advance(p);
        ++steps;
        if (!firstFixedStep && std::abs(next - p - 0.004) < 1e-12)
            firstFixedStep = steps;
        p = next;
        ASSERT_LT(steps, 1000);
    }
    EXPECT_EQ(steps, 106);
    EXPECT_EQ(firstFixedStep, 59);
    EXPECT_NEAR(steps * 0.12, 12.72, 1e-9);
    EXPECT_GT(TranscribingProgress::advance(p), p) << "no upper bound on the value";
}

// ---- The controller --------------------------------------------------------------------------------------------

class ListeningIndicatorController : public ::testing::Test {
protected:
    QSize expectedSize(Mode mode) const
    {
        QFont font;
        font.setPixelSize(13);
        font.setWeight(QFont::Medium);
        const double width = QFontMetricsF(font).horizontalAdvance(ListeningIndicatorLayout::text(mode, hotkey));
        return ListeningIndicatorLayout::forMode(mode, width).size;
    }

    test::FakeClock clock;
    DictationListeningIndicatorController indicator;
    const QString hotkey = QStringLiteral("Right Alt");
};

TEST_F(ListeningIndicatorController, BuildsThePillOnceAndShowsEachMode)
{
    EXPECT_EQ(indicator.panel(), nullptr);
    EXPECT_EQ(indicator.waveformView(), nullptr);
    indicator.setHotkeyName(hotkey);

    struct Expect {
        Mode mode;
        bool spinner, waveform, progress;
        const char* screenshot;
    };
    const Expect table[] = {{Mode::loadingModel, true, false, false, "indicator-loading"},
                            {Mode::preparingMic, true, false, false, "indicator-starting-mic"},
                            {Mode::listening, false, true, false, "indicator-listening"},
                            {Mode::transcribing, false, false, true, "indicator-transcribing"}};
    FloatingPanel* first = nullptr;
    for (const Expect& e : table) {
        SCOPED_TRACE(e.screenshot);
        indicator.show(e.mode);
        FloatingPanel* panel = indicator.panel();
        ASSERT_NE(panel, nullptr);
        if (!first)
            first = panel;
        EXPECT_EQ(panel, first) << "the same pill is laid out again";
        EXPECT_TRUE(panel->isVisible());
        EXPECT_EQ(indicator.currentMode(), e.mode);
        EXPECT_EQ(indicator.label()->text(), ListeningIndicatorLayout::text(e.mode, hotkey));
        EXPECT_EQ(panel->size(), expectedSize(e.mode));
        EXPECT_EQ(indicator.spinner()->isVisibleTo(panel), e.spinner);
        EXPECT_EQ(indicator.spinner()->isAnimating(), e.spinner);
        EXPECT_EQ(indicator.waveformView()->isVisibleTo(panel), e.waveform);
        EXPECT_EQ(indicator.progressBar()->isVisibleTo(panel), e.progress);
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        EXPECT_EQ(panel->pos(), ListeningIndicatorLayout::origin(available, panel->size()));
        EXPECT_EQ(panel->geometry().bottom() + 1, available.bottom() + 1 - 48);
        if (e.mode == Mode::listening)
            indicator.waveformView()->updateLevel(0.03f);
        EXPECT_FALSE(test::saveScreenshot(panel, QString::fromLatin1(e.screenshot)).isEmpty());
    }
}

TEST_F(ListeningIndicatorController, PillIsAFloatingWindowThatNeverTakesTheFocus)
{
    indicator.show(Mode::preparingMic);
    const Qt::WindowFlags flags = indicator.panel()->windowFlags();
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_TRUE(flags & Qt::FramelessWindowHint);
    EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(flags & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(indicator.panel()->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_FALSE(indicator.panel()->isActiveWindow());
}

TEST_F(ListeningIndicatorController, ListeningTextNamesTheConfiguredHotkeyAndFollowsAChange)
{
    indicator.setHotkeyName(QStringLiteral("Caps Lock"));
    indicator.show(Mode::listening);
    EXPECT_EQ(indicator.label()->text(), QStringLiteral("Listening… tap Caps Lock to finish"));
    const int before = indicator.panel()->width();
    indicator.setHotkeyName(QStringLiteral("Right Super (Windows key)"));
    EXPECT_EQ(indicator.label()->text(), QStringLiteral("Listening… tap Right Super (Windows key) to finish"));
    EXPECT_GT(indicator.panel()->width(), before);
}

TEST_F(ListeningIndicatorController, ClickFinishesOnlyWhileListeningWithAnAction)
{
    int finished = 0;
    indicator.show(Mode::listening);
    indicator.handlePanelClick();  // no action installed yet
    EXPECT_EQ(finished, 0);

    indicator.setOnFinishListening([&] { ++finished; });
    for (Mode mode : {Mode::loadingModel, Mode::preparingMic, Mode::transcribing}) {
        indicator.show(mode);
        QTest::mouseClick(indicator.panel(), Qt::LeftButton, {}, indicator.panel()->rect().center());
        EXPECT_EQ(finished, 0);
    }
    indicator.show(Mode::listening);
    QTest::mouseClick(indicator.panel(), Qt::LeftButton, {}, indicator.panel()->rect().center());
    EXPECT_EQ(finished, 1);
    // Over the label and the meter as well as the background.
    QTest::mouseClick(indicator.panel(), Qt::LeftButton, {}, indicator.label()->geometry().center());
    QTest::mouseClick(indicator.panel(), Qt::LeftButton, {}, indicator.waveformView()->geometry().center());
    EXPECT_EQ(finished, 3);
    QTest::mouseClick(indicator.panel(), Qt::RightButton, {}, indicator.panel()->rect().center());
    EXPECT_EQ(finished, 3);
    indicator.hide();
    indicator.handlePanelClick();
    EXPECT_EQ(finished, 3);
}

TEST_F(ListeningIndicatorController, TranscribingBarAdvancesEvery120MillisecondsOnOneTimer)
{
    indicator.show(Mode::transcribing);
    EXPECT_DOUBLE_EQ(indicator.transcribingProgress(), 0.04);
    EXPECT_DOUBLE_EQ(indicator.progressBar()->value(), 0.04);
    clock.advance(std::chrono::milliseconds(119));
    EXPECT_DOUBLE_EQ(indicator.transcribingProgress(), 0.04);
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_NEAR(indicator.transcribingProgress(), 0.0708, 1e-12);

    // Showing transcribing again restarts at 0.04 with a single timer: one tick gives one step.
    indicator.show(Mode::transcribing);
    EXPECT_DOUBLE_EQ(indicator.progressBar()->value(), 0.04);
    EXPECT_EQ(clock.sleeperCount(), 1);
    clock.advance(std::chrono::milliseconds(120));
    EXPECT_NEAR(indicator.transcribingProgress(), 0.0708, 1e-12);

    clock.advance(std::chrono::milliseconds(120 * 105));
    EXPECT_GE(indicator.progressBar()->value(), 1.0);
    EXPECT_DOUBLE_EQ(indicator.progressBar()->shownFraction(), 1.0);
    EXPECT_FALSE(test::saveScreenshot(indicator.panel(), QStringLiteral("indicator-transcribing-full")).isEmpty());
}

TEST_F(ListeningIndicatorController, LeavingTranscribingStopsTheTimer)
{
    indicator.show(Mode::transcribing);
    indicator.show(Mode::listening);
    test::settle();
    EXPECT_EQ(clock.sleeperCount(), 0);
    EXPECT_EQ(indicator.transcribingProgress(), 0.0);

    indicator.show(Mode::transcribing);
    clock.advance(std::chrono::milliseconds(240));
    indicator.hide();
    test::settle();
    EXPECT_EQ(clock.sleeperCount(), 0);
    EXPECT_EQ(indicator.transcribingProgress(), 0.0);
    const double shown = indicator.progressBar()->value();
    clock.advance(std::chrono::seconds(5));
    EXPECT_EQ(indicator.progressBar()->value(), shown);
}

TEST_F(ListeningIndicatorController, HideResetsTheMeterAndIsHarmlessWhenHidden)
{
    indicator.hide();  // before anything was built
    EXPECT_EQ(indicator.panel(), nullptr);
    EXPECT_FALSE(indicator.currentMode());

    indicator.show(Mode::listening);
    indicator.waveformView()->updateLevel(0.5f);
    EXPECT_TRUE(indicator.waveformView()->meter().isShowingVoice());
    indicator.hide();
    EXPECT_FALSE(indicator.panel()->isVisible());
    EXPECT_FALSE(indicator.currentMode());
    EXPECT_FALSE(indicator.waveformView()->meter().isShowingVoice());
    EXPECT_EQ(indicator.waveformView()->meter().smoothedLevel(), 0.0f);
    EXPECT_EQ(indicator.waveformView()->meter().barLevels()[2], 0.14);

    FloatingPanel* panel = indicator.panel();
    indicator.hide();
    EXPECT_EQ(indicator.panel(), panel);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(indicator.currentMode());
}

TEST_F(ListeningIndicatorController, EveryShowResetsTheMeter)
{
    indicator.show(Mode::listening);
    indicator.waveformView()->updateLevel(0.2f);
    indicator.show(Mode::listening);
    EXPECT_FALSE(indicator.waveformView()->meter().isShowingVoice());
    EXPECT_EQ(indicator.waveformView()->meter().smoothedLevel(), 0.0f);
}

}  // namespace
}  // namespace vesk
