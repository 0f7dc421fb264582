#include "Artefacts.h"
#include "FakeClock.h"
#include "EventLoop.h"
#include "Screenshots.h"
#include "WidgetFit.h"

#include "dictation/DictationMessages.h"
#include "dictation/views/DictationResultPanelController.h"
#include "widgets/FloatingPanel.h"
#include "dictation/views/ResultPanelGeometry.h"
#include "dictation/views/TextStyle.h"

#include <QClipboard>
#include <QCoroTimer>
#include <QCursor>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <gtest/gtest.h>

namespace vesk {
namespace {

using Style = ResultPanelStyle;
using Geometry = ResultPanelGeometry;

// ---- Size and frames -------------------------------------------------------------------------------------------

struct SizeCase {
    Style style;
    double textHeight;
    QSize size;
};

class CardSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(CardSize, FollowsTheTextBetweenTheLimitsExceptForAWarning)
{
    EXPECT_EQ(Geometry::cardSize(GetParam().style, GetParam().textHeight), GetParam().size);
}

INSTANTIATE_TEST_SUITE_P(ResultPanel, CardSize,
                         ::testing::Values(SizeCase{Style::transcript, 16.0, {280, 108}},
                                           SizeCase{Style::transcript, 50.0, {280, 108}},
                                           SizeCase{Style::transcript, 60.2, {280, 119}},
                                           SizeCase{Style::transcriptPreview, 120.0, {280, 178}},
                                           SizeCase{Style::transcript, 162.0, {280, 220}},
                                           SizeCase{Style::transcript, 200.0, {280, 220}},
                                           SizeCase{Style::warning, 16.0, {300, 108}},
                                           // A long warning grows like a transcript, so its advice is not cut.
                                           SizeCase{Style::warning, 90.0, {300, 148}},
                                           SizeCase{Style::warning, 400.0, {300, 220}}));

TEST(ResultPanelGeometry, FramesMeasuredFromTheTopLeft)
{
    const QSize card(280, 150);
    // The text keeps clear of the close button's column: it ends 4 before the button.
    EXPECT_EQ(Geometry::labelFrame(card), QRect(12, 12, 236, 98));
    EXPECT_EQ(Geometry::textWidth(Style::transcript), 236);
    EXPECT_EQ(Geometry::textWidth(Style::warning), 256);
    EXPECT_EQ(Geometry::closeButtonFrame(card), QRect(252, 8, 20, 20));
    EXPECT_EQ(Geometry::primaryButtonFrame(card, Style::transcript), QRect(12, 116, 72, 24));
    EXPECT_EQ(Geometry::primaryButtonFrame(card, Style::transcriptPreview).width(), 80);
    EXPECT_EQ(Geometry::primaryButtonFrame(QSize(300, 108), Style::warning), QRect(12, 74, 80, 24));
    EXPECT_EQ(Geometry::closeButtonFrame(QSize(300, 108)), QRect(272, 8, 20, 20));
}

TEST(ResultPanelStyle, ButtonTitlesAndActions)
{
    EXPECT_EQ(ResultPanelStyleTraits::of(Style::transcript).buttonTitle, QStringLiteral("Copy"));
    EXPECT_EQ(ResultPanelStyleTraits::of(Style::transcriptPreview).buttonTitle, QStringLiteral("Copy all"));
    EXPECT_EQ(ResultPanelStyleTraits::of(Style::warning).buttonTitle, QStringLiteral("Dismiss"));
    EXPECT_TRUE(ResultPanelStyleTraits::of(Style::transcript).copiesText);
    EXPECT_TRUE(ResultPanelStyleTraits::of(Style::transcriptPreview).copiesText);
    EXPECT_FALSE(ResultPanelStyleTraits::of(Style::warning).copiesText);
}

// ---- Placement -------------------------------------------------------------------------------------------------

struct PlaceCase {
    const char* name;
    QPoint pointer;
    QSize card;
    QPoint expected;
};

class CardPlacement : public ::testing::TestWithParam<PlaceCase> {};

// One 1280 x 800 screen whose bottom 30 rows are a panel.
const QRect available(0, 0, 1280, 770);

TEST_P(CardPlacement, BelowAndRightOfThePointerInsideTheScreen)
{
    const PlaceCase& c = GetParam();
    EXPECT_EQ(Geometry::placeNearPointer(c.pointer, c.card, available), c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    ResultPanel, CardPlacement,
    ::testing::Values(
        PlaceCase{"free space", {400, 300}, {280, 108}, {412, 312}},
        // 20 from the right edge: the card's right edge stays 8 inside.
        PlaceCase{"right edge", {1260, 300}, {280, 108}, {1280 - 8 - 280, 312}},
        // Near the bottom the card is pushed up until it ends 8 above the bottom, and may cover the pointer.
        PlaceCase{"bottom edge", {400, 760}, {280, 108}, {412, 770 - 8 - 108}},
        PlaceCase{"bottom right corner", {1279, 799}, {280, 220}, {992, 542}},
        PlaceCase{"left of the screen", {-40, 100}, {280, 108}, {8, 112}},
        // Larger than the area: the right and top limits win.
        PlaceCase{"too wide and too tall", {400, 300}, {1300, 800}, {1280 - 8 - 1300, 8}}));

TEST(ResultPanelGeometry, UsesTheScreenUnderThePointerElseThePrimary)
{
    const QList<Geometry::Screen> screens{{QRect(0, 0, 1280, 800), QRect(0, 0, 1280, 770)},
                                          {QRect(1280, 0, 1920, 1080), QRect(1280, 30, 1920, 1050)}};
    EXPECT_EQ(Geometry::areaFor(QPoint(1500, 500), screens, 0), QRect(1280, 30, 1920, 1050));
    EXPECT_EQ(Geometry::areaFor(QPoint(100, 100), screens, 1), QRect(0, 0, 1280, 770));
    EXPECT_EQ(Geometry::areaFor(QPoint(5000, 100), screens, 1), QRect(1280, 30, 1920, 1050));
    EXPECT_EQ(Geometry::areaFor(QPoint(5000, 100), {}, -1), std::nullopt);
    EXPECT_EQ(Geometry::placeNearPointer(QPoint(5000, 100), QSize(280, 108), std::nullopt), QPoint(5012, 112));
}

// ---- The controller --------------------------------------------------------------------------------------------

class ResultPanelController : public ::testing::Test {
protected:
    void SetUp() override
    {
        QCursor::setPos(QPoint(300, 200));
        QGuiApplication::clipboard()->setText(QStringLiteral("what the user had copied"));
    }

    static double measuredHeight(const QString& text)
    {
        QFont font;
        font.setPixelSize(13);
        return QFontMetricsF(font).boundingRect(QRectF(0, 0, 236, 1e6), Qt::TextWordWrap, text).height();
    }

    static QString clipboardText() { return QGuiApplication::clipboard()->text(); }

    test::FakeClock clock;
    DictationResultPanelController panel;
};

TEST_F(ResultPanelController, ShowsEachStyleWithItsButtonAndSize)
{
    const QString shortText = QStringLiteral("Meet me at the station at six.");
    const QString longText = QStringLiteral("This dictation runs on and on. ").repeated(30);
    struct Expect {
        QString text;
        QString preview;
        Style style;
        QString shown;
        QString button;
        int buttonWidth;
        QSize size;
        int lines;  // whole lines the label has room for
        const char* screenshot;
    };
    const Expect table[] = {
        {shortText, shortText, Style::transcript, shortText, QStringLiteral("Copy"), 72,
         Geometry::cardSize(Style::transcript, measuredHeight(shortText)), 3, "result-transcript"},
        {longText, QStringLiteral("This dictation runs on…"), Style::transcriptPreview,
         QStringLiteral("This dictation runs on…"), QStringLiteral("Copy all"), 80, QSize(280, 108),
         3, "result-transcript-preview"},
        {longText, longText, Style::transcript, longText, QStringLiteral("Copy"), 72, QSize(280, 220),
         8, "result-transcript-long"},
        {longText, longText, Style::warning, longText, QStringLiteral("Dismiss"), 80, QSize(300, 220),
         8, "result-warning"},
    };
    EXPECT_EQ(Geometry::cardSize(Style::transcript, measuredHeight(shortText)), QSize(280, 108))
        << "a one-line transcript";
    FloatingPanel* first = nullptr;
    for (const Expect& e : table) {
        SCOPED_TRACE(e.screenshot);
        panel.show(e.text, e.preview, e.style);
        ASSERT_NE(panel.panel(), nullptr);
        if (!first)
            first = panel.panel();
        EXPECT_EQ(panel.panel(), first) << "built once, then only shown";
        EXPECT_TRUE(panel.isShown());
        EXPECT_EQ(panel.style(), e.style);
        EXPECT_EQ(panel.displayedText(), e.text);
        EXPECT_EQ(panel.label()->text(), e.shown);
        EXPECT_EQ(panel.primaryButton()->text(), e.button);
        EXPECT_EQ(panel.primaryButton()->width(), e.buttonWidth);
        EXPECT_TRUE(panel.primaryButton()->isVisibleTo(panel.panel()));
        EXPECT_TRUE(panel.closeButton()->isVisibleTo(panel.panel()));
        EXPECT_EQ(panel.closeButton()->accessibleName(), QStringLiteral("Close"));
        EXPECT_EQ(panel.panel()->size(), e.size);
        const int lines = e.lines;
        EXPECT_EQ(panel.label()->height(), linesHeight(panel.label()->font(), lines)) << "whole lines only";
        EXPECT_FALSE(test::saveScreenshot(panel.panel(), QString::fromLatin1(e.screenshot)).isEmpty());
    }
}

TEST_F(ResultPanelController, EveryMessageFitsItsLabelAndStaysClearOfTheCloseButton)
{
    using namespace DictationMessages;
    QList<std::pair<QString, Style>> cases;
    for (const QString* message :
         {&notReady, &downloadModel, &meetingRecording, &meetingProcessing, &noteDictating, &stillFinishing,
          &stillLoading, &microphoneRequired, &modelUnavailable, &maxDurationHint, &timedOut, &couldNotMakeOut,
          &microphoneDidNotStop, &noSpeech, &outOfDisk, &corruptedCache, &allowAccessibility})
        cases.append({*message, Style::warning});
    cases.append({QStringLiteral("A short dictation."), Style::transcript});
    cases.append({QStringLiteral("Five sentences of dictation that wrap over a few lines. ").repeated(2),
                  Style::transcript});
    // A word longer than the card is wide (a spelled-out link, a run of digits) breaks inside itself.
    const QString overlong = QStringLiteral("Open https://example.com/") + QStringLiteral("averyveryverylongpath").repeated(5) +
                             QStringLiteral(" before lunch.");
    cases.append({overlong, Style::transcript});
    cases.append({overlong, Style::warning});
    for (const auto& [text, style] : cases) {
        SCOPED_TRACE(text.toStdString());
        panel.show(text, text, style);
        QLabel* label = panel.label();
        // The whole text is shown: the lines it needs at the label's width fit the label's height.
        EXPECT_LE(label->heightForWidth(label->width()), label->height());
        const QRectF laidOut = QFontMetricsF(label->font()).boundingRect(QRectF(0, 0, label->width(), 1e6),
                                                                         Qt::TextWordWrap, label->text());
        EXPECT_LE(laidOut.width(), label->width()) << "a line runs past the label's right edge";
        EXPECT_LE(laidOut.height(), label->height()) << "the card is too short for the wrapped text";
        // No empty band between the text and the button row: the card is as tall as its text needs.
        const int band = panel.primaryButton()->geometry().top() - label->geometry().bottom();
        EXPECT_LE(band, linesHeight(label->font(), 1) + Geometry::inset) << "an empty band above the button";
        EXPECT_EQ(label->accessibleName(), text) << "read out as dictated";
        EXPECT_FALSE(label->geometry().intersects(panel.closeButton()->geometry())) << "text under the close button";
        EXPECT_TRUE(panel.panel()->rect().contains(label->geometry()));
        const QStringList faults = test::widgetsThatDoNotFit(*panel.panel());
        EXPECT_TRUE(faults.isEmpty()) << test::fitReport(faults).toStdString();
    }
    panel.show(cases.last().first, cases.last().first, cases.last().second);
    test::saveArtefact(*panel.panel(), QStringLiteral("walk"), QStringLiteral("dictation-result-panel"));
}

// The desktop's answer to the card's switch, counted.
QCoro::Task<bool> answerSwitch(int* calls, bool accepted)
{
    ++*calls;
    co_return accepted;
}

// The same, answered only when `gate` fires (it must be running, however long its interval).
QCoro::Task<bool> answerSwitchWhenReleased(int* calls, QTimer* gate)
{
    ++*calls;
    co_await *gate;
    co_return true;
}

TEST_F(ResultPanelController, ATextNotTypedForWantOfAccessibilitySaysWhyAndOffersTheSwitch)
{
    int calls = 0;
    bool accepted = false;
    panel.setAccessibilityOffer({DictationMessages::allowAccessibility, DictationMessages::accessibilitySwitchedOn,
                                 DictationMessages::accessibilityNotSwitchedOn,
                                 [&] { return answerSwitch(&calls, accepted); }});
    const QString text = QStringLiteral("Please send the slides to the whole team before noon.");
    const auto laidOutCleanly = [&] {
        const QRect card = panel.panel()->rect();
        const QList<QWidget*> parts{panel.note(), panel.label(), panel.primaryButton(), panel.offerButton()};
        for (QWidget* part : parts) {
            if (!part->isVisibleTo(panel.panel()))
                continue;
            EXPECT_TRUE(card.contains(part->geometry())) << part->objectName().toStdString() << " leaves the card";
            EXPECT_FALSE(part->geometry().intersects(panel.closeButton()->geometry()));
            for (QWidget* other : parts) {
                if (other != part && other->isVisibleTo(panel.panel())) {
                    EXPECT_FALSE(part->geometry().intersects(other->geometry())) << "two parts of the card overlap";
                }
            }
        }
        EXPECT_LE(panel.note()->heightForWidth(panel.note()->width()), panel.note()->height()) << "the note is cut";
        const QStringList faults = test::widgetsThatDoNotFit(*panel.panel());
        EXPECT_TRUE(faults.isEmpty()) << test::fitReport(faults).toStdString();
    };

    panel.show(text, text, Style::transcriptAccessibilityOff);
    ASSERT_TRUE(panel.isShown());
    EXPECT_EQ(panel.label()->text(), text);
    EXPECT_TRUE(panel.note()->isVisibleTo(panel.panel()));
    EXPECT_EQ(panel.note()->text(), DictationMessages::allowAccessibility);
    EXPECT_EQ(panel.primaryButton()->text(), QStringLiteral("Copy"));
    ASSERT_TRUE(panel.offerButton()->isVisibleTo(panel.panel()));
    EXPECT_EQ(panel.offerButton()->text(), QStringLiteral("Switch On Accessibility"));
    laidOutCleanly();
    test::saveArtefact(*panel.panel(), QStringLiteral("walk"), QStringLiteral("dictation-result-accessibility-off"));

    // Refused: the card says so and the button stays for another try.
    QTest::mouseClick(panel.offerButton(), Qt::LeftButton);
    test::settle();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(panel.isShown());
    EXPECT_EQ(panel.note()->text(), DictationMessages::accessibilityNotSwitchedOn);
    EXPECT_TRUE(panel.offerButton()->isVisibleTo(panel.panel()) && panel.offerButton()->isEnabled());
    laidOutCleanly();

    // Accepted: the card says what to restart, and the text can still be copied.
    accepted = true;
    QTest::mouseClick(panel.offerButton(), Qt::LeftButton);
    test::settle();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(panel.note()->text(), DictationMessages::accessibilitySwitchedOn);
    EXPECT_FALSE(panel.offerButton()->isVisibleTo(panel.panel()));
    laidOutCleanly();
    test::saveArtefact(*panel.panel(), QStringLiteral("walk"), QStringLiteral("dictation-result-accessibility-switched-on"));
    QTest::mouseClick(panel.primaryButton(), Qt::LeftButton);
    EXPECT_EQ(clipboardText(), text);

    // Other cards show neither the note nor the offer.
    panel.show(text, text, Style::transcript);
    EXPECT_FALSE(panel.note()->isVisibleTo(panel.panel()));
    EXPECT_FALSE(panel.offerButton()->isVisibleTo(panel.panel()));

    // While the desktop has not answered, the button asks nothing more; an answer that comes once another card has
    // taken the place is not written into that card.
    QTimer gate;
    gate.setSingleShot(true);
    gate.start(std::chrono::hours(1));
    calls = 0;
    panel.setAccessibilityOffer({DictationMessages::allowAccessibility, DictationMessages::accessibilitySwitchedOn,
                                 DictationMessages::accessibilityNotSwitchedOn,
                                 [&] { return answerSwitchWhenReleased(&calls, &gate); }});
    panel.show(text, text, Style::transcriptAccessibilityOff);
    QTest::mouseClick(panel.offerButton(), Qt::LeftButton);
    test::settle();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(panel.offerButton()->isEnabled()) << "the button can be pressed again while the desktop answers";
    QTest::mouseClick(panel.offerButton(), Qt::LeftButton);
    test::settle();
    EXPECT_EQ(calls, 1) << "asked twice";
    EXPECT_EQ(panel.note()->text(), DictationMessages::allowAccessibility);
    panel.show(text, text, Style::transcript);
    gate.start(0);
    ASSERT_TRUE(test::waitUntil([&] { return !gate.isActive(); }));
    test::settle();
    EXPECT_TRUE(panel.note()->text().isEmpty()) << panel.note()->text().toStdString();
    EXPECT_FALSE(panel.note()->isVisibleTo(panel.panel()));
    EXPECT_FALSE(panel.offerButton()->isVisibleTo(panel.panel()));
}

TEST_F(ResultPanelController, OpensBelowAndRightOfThePointer)
{
    panel.show(QStringLiteral("hello"), QStringLiteral("hello"), Style::transcript);
    const QScreen* screen = QGuiApplication::primaryScreen();
    EXPECT_EQ(panel.panel()->pos(),
              Geometry::placeNearPointer(QCursor::pos(), panel.panel()->size(), screen->availableGeometry()));
    EXPECT_EQ(panel.panel()->pos(), QCursor::pos() + QPoint(12, 12));
    const Qt::WindowFlags flags = panel.panel()->windowFlags();
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_TRUE(flags & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(panel.panel()->testAttribute(Qt::WA_ShowWithoutActivating));
}

TEST_F(ResultPanelController, CopyPutsExactlyTheTextOnTheClipboardAndDismisses)
{
    const QString text = QStringLiteral("Line one\nline two, with the whole text");
    panel.show(text, QStringLiteral("Line one…"), Style::transcriptPreview);
    QTest::mouseClick(panel.primaryButton(), Qt::LeftButton);
    EXPECT_EQ(clipboardText(), text);
    EXPECT_FALSE(panel.isShown());

    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    panel.show(QStringLiteral("short"), QStringLiteral("short"), Style::transcript);
    QTest::mouseClick(panel.primaryButton(), Qt::LeftButton);
    EXPECT_EQ(clipboardText(), QStringLiteral("short"));
}

TEST_F(ResultPanelController, DismissAndCloseLeaveTheClipboardAlone)
{
    panel.show(QStringLiteral("Still finishing the last dictation — wait a moment, then try again."), QString(),
               Style::warning);
    QTest::mouseClick(panel.primaryButton(), Qt::LeftButton);
    EXPECT_FALSE(panel.isShown());
    EXPECT_EQ(clipboardText(), QStringLiteral("what the user had copied"));

    panel.show(QStringLiteral("a transcript"), QStringLiteral("a transcript"), Style::transcript);
    FloatingPanel* card = panel.panel();
    QTest::mouseClick(panel.closeButton(), Qt::LeftButton);
    EXPECT_FALSE(panel.isShown());
    EXPECT_EQ(clipboardText(), QStringLiteral("what the user had copied"));

    // Shown again after closing: the same card with the new text.
    panel.show(QStringLiteral("the next one"), QStringLiteral("the next one"), Style::transcript);
    EXPECT_EQ(panel.panel(), card);
    EXPECT_TRUE(panel.isShown());
    EXPECT_EQ(panel.label()->text(), QStringLiteral("the next one"));
}

TEST_F(ResultPanelController, RemovesItselfTwentySecondsAfterTheLastShow)
{
    panel.show(QStringLiteral("first"), QStringLiteral("first"), Style::transcript);
    clock.advance(std::chrono::milliseconds(19999));
    EXPECT_TRUE(panel.isShown());
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(panel.isShown());

    // Two shows 15 s apart: the second card stays a full 20 s.
    panel.show(QStringLiteral("one"), QStringLiteral("one"), Style::warning);
    clock.advance(std::chrono::seconds(15));
    panel.show(QStringLiteral("two"), QStringLiteral("two"), Style::warning);
    EXPECT_EQ(clock.sleeperCount(), 1) << "one countdown at a time";
    clock.advance(std::chrono::seconds(19));
    EXPECT_TRUE(panel.isShown());
    EXPECT_EQ(panel.label()->text(), QStringLiteral("two"));
    clock.advance(std::chrono::seconds(1));
    EXPECT_FALSE(panel.isShown());
}

// The user goes on in one of the program's own windows: the card does not stay over it for its twenty seconds.
TEST_F(ResultPanelController, GoesWhenTheUserMovesOnToAWindowOfTheProgram)
{
    panel.show(QStringLiteral("Meet me at six."), QStringLiteral("Meet me at six."), Style::transcript);
    ASSERT_TRUE(panel.isShown());
    QWidget mainWindow;
    mainWindow.resize(400, 300);
    mainWindow.show();
    mainWindow.activateWindow();
    EXPECT_TRUE(test::waitUntil([&] { return !panel.isShown(); })) << "the card stays over the window the user went to";
    EXPECT_EQ(clipboardText(), QStringLiteral("what the user had copied"));
}

TEST_F(ResultPanelController, ADismissedCardIsNotRemovedAgainLater)
{
    panel.show(QStringLiteral("one"), QStringLiteral("one"), Style::transcript);
    clock.advance(std::chrono::seconds(10));
    panel.dismiss();
    test::settle();
    EXPECT_EQ(clock.sleeperCount(), 0);
    panel.show(QStringLiteral("two"), QStringLiteral("two"), Style::transcript);
    clock.advance(std::chrono::seconds(15));
    EXPECT_TRUE(panel.isShown()) << "the first countdown ended with its card";
}

TEST_F(ResultPanelController, CardTakesTheThemesWindowColour)
{
    panel.show(QStringLiteral("themed"), QStringLiteral("themed"), Style::transcript);
    FloatingPanel* card = panel.panel();
    const auto centreColour = [card] {
        QImage image(card->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        card->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image.pixelColor(card->width() / 2, card->height() - 4);
    };
    EXPECT_EQ(centreColour(), card->palette().color(QPalette::Window));
    QPalette dark = card->palette();
    dark.setColor(QPalette::Window, QColor(30, 30, 32));
    card->setPalette(dark);
    EXPECT_EQ(centreColour(), QColor(30, 30, 32));
}

TEST_F(ResultPanelController, DraggingTheBackgroundMovesTheCard)
{
    panel.show(QStringLiteral("drag me"), QStringLiteral("drag me"), Style::transcript);
    FloatingPanel* card = panel.panel();
    const QPoint start = card->pos();
    const QPoint grab(150, 90);  // beside the button, below the text
    QTest::mousePress(card, Qt::LeftButton, {}, grab);
    QMouseEvent move(QEvent::MouseMove, QPointF(grab + QPoint(40, 25)), QPointF(card->mapToGlobal(grab + QPoint(40, 25))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(card, &move);
    QTest::mouseRelease(card, Qt::LeftButton, {}, grab + QPoint(40, 25));
    EXPECT_EQ(card->pos(), start + QPoint(40, 25));
}

}  // namespace
}  // namespace vesk
