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
    QList<QRectF> rects;
    for (const TranscriptTextLayout::Piece& piece : layout.pieces(bounds))
        rects.append(piece.rect);
    ASSERT_EQ(rects.size(), 3);
    EXPECT_EQ(rects[2].topLeft(), QPointF(0, sizes[0].height() + TranscriptTextLayout::rowSpacing));
    EXPECT_EQ(layout.wordAt(bounds, rects[1].center()), 1);
    EXPECT_EQ(layout.wordAt(bounds, rects[2].center()), 2);
    // The gap after a word belongs to no word.
    EXPECT_EQ(layout.wordAt(bounds, QPointF(rects[0].right() + 2, rects[0].center().y())), std::nullopt);
}

TEST(TranscriptTextLayout, AWordWiderThanTheLineBreaksIntoPiecesThatFit)
{
    const QString url = QStringLiteral("https://example.org/") + QString(120, QLatin1Char('a'))
                        + QStringLiteral("/index.html?query=") + QString(60, QLatin1Char('q'));
    const struct {
        const char* name;
        QString text;
        qsizetype brokenWord;
    } cases[] = {
        {"a 300-character word", QStringLiteral("before ") + QString(300, QLatin1Char('x')) + QStringLiteral(" after"), 1},
        {"a long URL", QStringLiteral("see ") + url + QStringLiteral(" now"), 1},
        {"a first word", QString(300, QLatin1Char('m')) + QStringLiteral(" tail"), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TranscriptTextLayout layout(c.text, QApplication::font());
        const double width = 150;
        ASSERT_GT(layout.wordSizes().at(c.brokenWord).width(), width);
        const QSizeF size = layout.sizeThatFits(width);
        const QRectF bounds(QPointF(10, 20), QSizeF(width, size.height()));
        const QList<TranscriptTextLayout::Piece> pieces = layout.pieces(bounds);

        QString rebuilt;
        qsizetype brokenPieces = 0;
        for (const TranscriptTextLayout::Piece& piece : pieces) {
            EXPECT_GE(piece.rect.left(), bounds.left());
            EXPECT_LE(piece.rect.right(), bounds.right() + 1e-9) << "a piece runs past the line";
            EXPECT_LE(piece.rect.bottom(), bounds.bottom() + 1e-9);
            if (piece.word == c.brokenWord) {
                rebuilt += layout.wordList().at(piece.word).mid(piece.from, piece.length);
                ++brokenPieces;
            }
        }
        // Every character is kept, in order, over several rows; the other words stay whole.
        EXPECT_EQ(rebuilt, layout.wordList().at(c.brokenWord));
        EXPECT_GE(brokenPieces, 2);
        EXPECT_EQ(pieces.size(), layout.wordList().size() + brokenPieces - 1);
        // The height counts the rows the pieces take.
        EXPECT_GT(size.height(), brokenPieces * layout.wordSizes().at(0).height());
        // A piece still answers for its whole word.
        const QRectF last = [&] {
            QRectF rect;
            for (const TranscriptTextLayout::Piece& piece : pieces)
                if (piece.word == c.brokenWord)
                    rect = piece.rect;
            return rect;
        }();
        EXPECT_EQ(layout.wordAt(bounds, last.center()), c.brokenWord);
        // With room to spare nothing is broken.
        EXPECT_EQ(layout.pieces(QRectF(0, 0, layout.sizeThatFits(std::nullopt).width(), 100)).size(),
                  layout.wordList().size());
    }
}

TEST(TranscriptTextLayout, AccentsAndEmojiAreNeverSplitByABreak)
{
    // Letters with combining accents and a family emoji (joined code points) repeated past the width.
    const QString cluster = QStringLiteral("e\u0301\U0001F468\u200D\U0001F469\u200D\U0001F467");
    QString word;
    for (int i = 0; i < 80; ++i)
        word += cluster;
    const TranscriptTextLayout layout(word, QApplication::font());
    const double width = layout.wordSizes().at(0).width() / 5;
    const QList<TranscriptTextLayout::Piece> pieces = layout.pieces(QRectF(0, 0, width, 1000));
    ASSERT_GE(pieces.size(), 2);
    for (const TranscriptTextLayout::Piece& piece : pieces) {
        if (piece.from == 0)
            continue;
        const QChar first = word.at(piece.from);
        const QChar before = word.at(piece.from - 1);
        EXPECT_FALSE(first == QChar(0x0301) || first == QChar(0x200D) || first.isLowSurrogate()
                     || before == QChar(0x200D))
            << "a break inside a cluster at " << piece.from;
    }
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
