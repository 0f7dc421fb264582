// How long the flowed transcript text takes to measure, lay out and hit-test: the work a list delegate repeats for
// every visible segment while the user scrolls a long transcript. The program's entry serves the transcript list's
// benchmarks too.
#include "meetingwindow/TranscriptTextLayout.h"

#include <QApplication>
#include <QStringList>
#include <benchmark/benchmark.h>

using namespace vesk;

namespace {

QString segmentText(int words)
{
    static const QStringList vocabulary{"so,", "the", "quarterly", "numbers", "look", "(roughly)", "fine;", "we'll",
                                        "review", "them", "tomorrow.", "Thanks!"};
    QStringList text;
    for (int i = 0; i < words; ++i)
        text.append(vocabulary[i % vocabulary.size()]);
    return text.join(QLatin1Char(' '));
}

void measure(benchmark::State& state)
{
    const QString text = segmentText(int(state.range(0)));
    const QFont font = QApplication::font();
    for (auto _ : state) {
        TranscriptTextLayout layout(text, font);
        benchmark::DoNotOptimize(layout.sizeThatFits(600.0));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(measure)->Arg(12)->Arg(60)->Arg(400);

void layOutAndHitTest(benchmark::State& state)
{
    const TranscriptTextLayout layout(segmentText(int(state.range(0))), QApplication::font());
    const QSizeF size = layout.sizeThatFits(600.0);
    const QRectF bounds(QPointF(0, 0), size);
    for (auto _ : state)
        benchmark::DoNotOptimize(layout.wordAt(bounds, QPointF(size.width() / 2, size.height() - 1)));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(layOutAndHitTest)->Arg(12)->Arg(60)->Arg(400);

}  // namespace
