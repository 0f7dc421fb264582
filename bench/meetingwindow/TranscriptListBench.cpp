// A live meeting's transcript list: segments appended one at a time to a shown list (model update, layout of the
// new rows, scroll to the bottom, painting of the visible rows), and scrolling a long transcript page by page.
#include "meetingwindow/TranscriptListView.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QScrollBar>
#include <QStringList>
#include <algorithm>
#include <benchmark/benchmark.h>

using namespace vesk;

namespace {

constexpr int liveSegments = 5000;
constexpr int windowWidth = 700;
constexpr int windowHeight = 900;

TranscriptSegment segmentNumber(int i)
{
    static const QStringList sentences{
        QStringLiteral("So the quarterly numbers look fine, we'll review them tomorrow."),
        QStringLiteral("Right."),
        QStringLiteral("Can you send the budget (the revised one) to Priya before Friday; she asked twice already."),
        QStringLiteral("I think the launch date holds, unless the vendor slips again, which they did last time.")};
    TranscriptSegment segment;
    segment.speakerLabel = i % 3 == 0 ? QStringLiteral("Me") : QStringLiteral("Speaker %1").arg(1 + i % 4);
    segment.text = sentences[i % sentences.size()];
    segment.date = QDateTime(QDate(2026, 3, 4), QTime(9, 0), Qt::UTC).addSecs(i * 4);
    return segment;
}

// Runs the event loop's pending work: the layout, and the painting of what changed (a scroll moves the pixels
// already drawn and paints the rows it uncovers, as on screen).
void settleAndPaint(TranscriptListView& view)
{
    (void)view;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// One iteration = one segment appended to the list the iterations before have grown: the model update, the
// layout of the rows and the scroll to the bottom, then the painting of the visible rows into an image of the
// viewport (`Arg` 1: with an interim text that changes too). The painting on screen adds the platform's flush
// of the window, which the `appendLiveOnScreen` variant includes.
void appendLive(benchmark::State& state)
{
    TranscriptListView view;
    view.resize(windowWidth, windowHeight);
    view.show();
    settleAndPaint(view);
    QImage canvas(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    QList<TranscriptSegment> segments;
    double worstMilliseconds = 0;
    double updateMilliseconds = 0;  // the model, the layout and the scroll, without the painting
    int i = 0;
    for (auto _ : state) {
        segments.append(segmentNumber(i));
        const QString interim = state.range(0) != 0 ? QStringLiteral("and then we %1").arg(i) : QString();
        QElapsedTimer timer;
        timer.start();
        view.setTranscript(segments, interim);
        updateMilliseconds += double(timer.nsecsElapsed()) / 1e6;
        view.viewport()->render(&canvas);
        worstMilliseconds = std::max(worstMilliseconds, double(timer.nsecsElapsed()) / 1e6);
        ++i;
    }
    state.counters["rows"] = double(view.model()->rowCount());
    state.counters["worst_ms"] = worstMilliseconds;
    state.counters["update_ms"] = updateMilliseconds / std::max(1, i);
}
BENCHMARK(appendLive)->Arg(0)->Arg(1)->Iterations(liveSegments)->Unit(benchmark::kMillisecond);

// The same appends with the window's own repaint and flush by the platform (offscreen here).
void appendLiveOnScreen(benchmark::State& state)
{
    TranscriptListView view;
    view.resize(windowWidth, windowHeight);
    view.show();
    settleAndPaint(view);
    QList<TranscriptSegment> segments;
    double worstMilliseconds = 0;
    int i = 0;
    for (auto _ : state) {
        segments.append(segmentNumber(i++));
        QElapsedTimer timer;
        timer.start();
        view.setTranscript(segments, QString());
        settleAndPaint(view);
        worstMilliseconds = std::max(worstMilliseconds, double(timer.nsecsElapsed()) / 1e6);
    }
    state.counters["worst_ms"] = worstMilliseconds;
}
BENCHMARK(appendLiveOnScreen)->Iterations(liveSegments)->Unit(benchmark::kMillisecond);

// One iteration = one page down (wrapping to the top) through a list of 5,000 segments, painted.
void scrollPages(benchmark::State& state)
{
    TranscriptListView view;
    view.resize(windowWidth, windowHeight);
    view.show();
    QList<TranscriptSegment> segments;
    for (int i = 0; i < liveSegments; ++i)
        segments.append(segmentNumber(i));
    view.setTranscript(segments, QString());
    settleAndPaint(view);
    QScrollBar* bar = view.verticalScrollBar();
    for (auto _ : state) {
        const int next = bar->value() + bar->pageStep();
        bar->setValue(next > bar->maximum() ? 0 : next);
        settleAndPaint(view);
    }
}
BENCHMARK(scrollPages)->Unit(benchmark::kMillisecond);

}  // namespace
