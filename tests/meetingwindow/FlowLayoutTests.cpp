#include "meetingwindow/FlowLayout.h"
#include "meetingwindow/TappableTranscriptText.h"
#include "meetingwindow/TranscriptTextLayout.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <gtest/gtest.h>

using namespace vesk;

namespace {

const FlowLayout flow{TranscriptTextLayout::wordSpacing, TranscriptTextLayout::rowSpacing};

struct FlowCase {
    const char* name;
    std::optional<double> width;
    QList<QSizeF> sizes;
    QSizeF expectedSize;
    QList<QPointF> expectedOrigins;  // placed in bounds of the expected size (width 0 when unspecified)
};

}  // namespace

TEST(FlowLayout, SizeAndPlacementTable)
{
    const QList<QSizeF> three{{30, 10}, {20, 14}, {40, 12}};
    const FlowCase cases[] = {
        {"no words, no width", std::nullopt, {}, {0, 0}, {}},
        {"no words, a width", 100, {}, {100, 0}, {}},
        // Unspecified width: one row, the sum of the widths and one gap per word, the tallest word.
        {"unspecified width", std::nullopt, three, {30 + 20 + 40 + 3 * 4, 14}, {{0, 0}, {34, 0}, {58, 0}}},
        // Width 0: the first word stays, every later word takes a row; height = heights + 2 per gap.
        {"width zero", 0, three, {0, 10 + 14 + 12 + 2 * 2}, {{0, 0}, {0, 12}, {0, 28}}},
        {"exactly w1 + 4 + w2 stays on one row", 54, {{30, 10}, {20, 10}}, {54, 10}, {{0, 0}, {34, 0}}},
        {"one point less wraps", 53, {{30, 10}, {20, 10}}, {53, 22}, {{0, 0}, {0, 12}}},
        {"a wide first word overflows its row", 25, {{60, 10}, {10, 10}}, {25, 22}, {{0, 0}, {0, 12}}},
        {"a wide later word gets its own row", 50, {{10, 10}, {60, 10}, {10, 10}}, {50, 34},
         {{0, 0}, {0, 12}, {0, 24}}},
        {"rows align at their tops", 100, {{30, 20}, {30, 8}, {50, 10}}, {100, 32}, {{0, 0}, {34, 0}, {0, 22}}},
    };
    for (const FlowCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(flow.sizeThatFits(c.width, c.sizes), c.expectedSize);
        const QRectF bounds(QPointF(0, 0), QSizeF(c.width.value_or(c.expectedSize.width()), c.expectedSize.height()));
        EXPECT_EQ(flow.place(bounds, c.sizes), c.expectedOrigins);
    }
}

TEST(FlowLayout, PlacementStartsAtTheBoundsOrigin)
{
    const QList<QPointF> origins = flow.place(QRectF(100, 50, 54, 40), {{30, 10}, {20, 10}, {5, 10}});
    EXPECT_EQ(origins, (QList<QPointF>{{100, 50}, {134, 50}, {100, 62}}));
}

TEST(TranscriptTextLayout, WordsSplitAtAnyWhiteSpace)
{
    const struct {
        QString text;
        QStringList words;
    } cases[] = {
        {"", {}},
        {" \t\n ", {}},
        {"one  two\nthree", {"one", "two", "three"}},
        {"  Hello, world!  ", {"Hello,", "world!"}},
        {QStringLiteral("a\u00a0b\u2003c"), {"a", "b", "c"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TranscriptTextLayout::words(c.text), c.words) << c.text.toStdString();
}

TEST(TranscriptTextLayout, FixRequestStripsOnlySurroundingPunctuation)
{
    const struct {
        QString word;
        QString handedOn;
    } cases[] = {
        {"hello,", "hello"},
        {"end.", "end"},
        {"(aside)", "aside"},
        {"don't", "don't"},
        {"e.g.", "e.g"},
        {"$40", "$40"},
        {"-", ""},
        {QStringLiteral("\u2014"), ""},
        {QStringLiteral("\u201cquoted\u201d"), "quoted"},
        {"+1", "+1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TranscriptTextLayout::fixRequestText(c.word), c.handedOn) << c.word.toStdString();
}

TEST(TranscriptTextLayout, MeasuredWordsFollowTheFlowAndHitTest)
{
    const TranscriptTextLayout layout("alpha beta gamma", QApplication::font());
    const QList<QSizeF>& sizes = layout.wordSizes();
    ASSERT_EQ(sizes.size(), 3);
    const double sum = sizes[0].width() + sizes[1].width() + sizes[2].width();
    EXPECT_DOUBLE_EQ(layout.sizeThatFits(std::nullopt).width(), sum + 3 * TranscriptTextLayout::wordSpacing);
    EXPECT_DOUBLE_EQ(layout.sizeThatFits(std::nullopt).height(), sizes[0].height());

    // Wide enough for the first two words only: "gamma" opens the second row.
    const double width = sizes[0].width() + 4 + sizes[1].width();
    const QRectF bounds(0, 0, width, layout.sizeThatFits(width).height());
    const QList<QRectF> rects = layout.wordRects(bounds);
    EXPECT_EQ(rects[2].topLeft(), QPointF(0, sizes[0].height() + TranscriptTextLayout::rowSpacing));
    EXPECT_EQ(layout.wordAt(bounds, rects[1].center()), 1);
    EXPECT_EQ(layout.wordAt(bounds, rects[2].center()), 2);
    // The gap after a word belongs to no word.
    EXPECT_EQ(layout.wordAt(bounds, QPointF(rects[0].right() + 2, rects[0].center().y())), std::nullopt);
}

TEST(TappableTranscriptText, WordMenuHandsTheStrippedWordOn)
{
    QStringList handedOn;
    TappableTranscriptText text("Well, (aside) don't end.", QApplication::font(), Qt::black,
                                [&](const QString& word) { handedOn.append(word); });
    ASSERT_EQ(text.layout().wordList().size(), 4);
    for (qsizetype i = 0; i < 4; ++i) {
        std::unique_ptr<QMenu> menu = text.menuForWord(i);
        const QList<QAction*> actions = menu->actions();
        ASSERT_FALSE(actions.isEmpty());
        EXPECT_EQ(actions[0]->text(), QStringLiteral("Fix a misheard phrase\u2026"));
        actions[0]->trigger();
    }
    EXPECT_EQ(handedOn, (QStringList{"Well", "aside", "don't", "end"}));

    // In place of selecting inside a word, the menu copies the whole segment.
    text.menuForWord(0)->actions().at(1)->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "Well, (aside) don't end.");
}

TEST(TappableTranscriptText, HeightFollowsTheWidth)
{
    TappableTranscriptText text("one two three four five six", QApplication::font(), Qt::black, {});
    const int oneRow = text.heightForWidth(text.sizeHint().width());
    EXPECT_EQ(oneRow, text.sizeHint().height());
    EXPECT_GT(text.heightForWidth(text.sizeHint().width() / 3), 2 * oneRow);
}
