#include "QtPrinters.h"

#include "audio/views/AudioLevelIndicator.h"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QVariantAnimation>
#include <gtest/gtest.h>

namespace vesk {
namespace {

struct LookCase {
    float level;
    bool enabled;
    bool green;
    double opacity;
};

class IndicatorLook : public ::testing::TestWithParam<LookCase> {};

TEST_P(IndicatorLook, ColourAndOpacityFollowTheLevel)
{
    const LookCase& c = GetParam();
    EXPECT_EQ(AudioLevelIndicator::showsSignal(c.level, c.enabled), c.green);
    EXPECT_NEAR(AudioLevelIndicator::capsuleOpacity(c.level, c.enabled), c.opacity, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(AudioLevelIndicator, IndicatorLook,
                         ::testing::Values(LookCase{0.1f, true, true, 0.5}, LookCase{0.005f, true, false, 0.2},
                                           LookCase{0.008f, true, true, 0.2}, LookCase{0.3f, true, true, 1.0},
                                           LookCase{0.9f, false, false, 0.2}, LookCase{0.0f, false, false, 0.2}));

QWidget* capsuleOf(AudioLevelIndicator& indicator)
{
    for (QWidget* child : indicator.findChildren<QWidget*>())
        if (child->size() == QSize(AudioLevelIndicator::capsuleWidth, AudioLevelIndicator::capsuleHeight))
            return child;
    return nullptr;
}

// The capsule's centre pixel, painted on a transparent background.
QColor capsulePixel(AudioLevelIndicator& indicator)
{
    indicator.adjustSize();
    QImage image(indicator.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    indicator.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    const QWidget* capsule = capsuleOf(indicator);
    return capsule ? image.pixelColor(capsule->geometry().center()) : QColor();
}

TEST(AudioLevelIndicator, LaysOutALabelAndAFixedCapsule)
{
    AudioLevelIndicator indicator(QStringLiteral("Mic"), 0.5f, true);
    indicator.adjustSize();
    const auto* label = indicator.findChild<QLabel*>();
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), QStringLiteral("Mic"));
    EXPECT_EQ(label->width(), AudioLevelIndicator::labelWidth);
    QWidget* capsule = capsuleOf(indicator);
    ASSERT_TRUE(capsule);
    EXPECT_EQ(capsule->x() - label->geometry().right() - 1, AudioLevelIndicator::spacing);
    EXPECT_LT(label->font().pointSizeF(), indicator.font().pointSizeF()) << "a small caption";

    indicator.setLevel(0.01f);
    EXPECT_EQ(capsule->size(), QSize(36, 6)) << "the level never changes the bar's length";
}

TEST(AudioLevelIndicator, PaintsGreenWithSignalAndFaintGreyWithout)
{
    AudioLevelIndicator loud(QStringLiteral("Mic"), 0.1f, true);
    const QColor green = capsulePixel(loud);
    EXPECT_NEAR(green.alphaF(), 0.5, 0.02);
    EXPECT_GT(green.green(), 2 * green.red());
    EXPECT_GT(green.green(), 2 * green.blue());

    AudioLevelIndicator quiet(QStringLiteral("Mic"), 0.005f, true);
    const QColor secondary = quiet.palette().color(QPalette::PlaceholderText);
    const QColor grey = capsulePixel(quiet);
    EXPECT_NEAR(grey.alphaF(), 0.2 * 0.35 * secondary.alphaF(), 0.01);
    EXPECT_NEAR(grey.red(), secondary.red(), 3);

    AudioLevelIndicator off(QStringLiteral("System"), 0.9f, false);
    EXPECT_NEAR(capsulePixel(off).alphaF(), 0.2 * 0.35 * secondary.alphaF(), 0.01) << "disabled: faint grey";
}

TEST(AudioLevelIndicator, FadesBetweenLevelsWithAnEaseOut)
{
    AudioLevelIndicator indicator(QStringLiteral("Mic"), 0.005f, true);
    EXPECT_DOUBLE_EQ(indicator.displayedOpacity(), 0.2);
    indicator.setLevel(0.1f);
    EXPECT_DOUBLE_EQ(indicator.displayedOpacity(), 0.2) << "the change starts a fade, not a jump";
    auto* fade = indicator.findChild<QVariantAnimation*>();
    ASSERT_TRUE(fade);
    EXPECT_EQ(fade->duration(), 120);
    EXPECT_EQ(fade->state(), QAbstractAnimation::Running);
    fade->setCurrentTime(60);
    EXPECT_GT(indicator.displayedOpacity(), 0.35) << "ease-out: more than half-way at half time";
    fade->setCurrentTime(120);
    EXPECT_NEAR(indicator.displayedOpacity(), 0.5, 1e-6);
    EXPECT_TRUE(AudioLevelIndicator::showsSignal(indicator.level(), indicator.isEnabled()));

    indicator.setEnabled(false);
    fade->setCurrentTime(120);
    EXPECT_DOUBLE_EQ(indicator.displayedOpacity(), 0.2);
    EXPECT_NEAR(capsulePixel(indicator).alphaF(),
                0.2 * 0.35 * indicator.palette().color(QPalette::PlaceholderText).alphaF(), 0.01);
}

}  // namespace
}  // namespace vesk
