#include "meeting/transcript/WrittenLines.h"

#include <algorithm>
#include <sys/mman.h>
#include <unistd.h>

namespace vesk {

namespace {

// Lines formatted between two looks at the stop.
constexpr qsizetype linesBetweenStopChecks = 256;
// Room the first write after an opening may need beyond the text worked out: the rest of a checkpoint, and names
// longer than the ones they replace.
constexpr qsizetype roomBeyondTheText = 64 * 1024;
// Bytes the kernel is handed at a time where it is made to read a text: its scratch file never grows beyond them.
constexpr qsizetype kernelReadChunk = 64 * 1024;

// Makes the kernel read `bytes` once, into a scratch file in memory that is dropped at once. On a virtual machine
// the first write() from memory the kernel has never read costs several times a later one (the pages are made
// reachable to the kernel as it first reads them): a save from text worked out here would pay that on the GUI
// thread. Where the scratch file cannot be made, only that time is lost.
void letTheKernelRead(QByteArrayView bytes)
{
    const int scratch = ::memfd_create("vesk-written-lines", MFD_CLOEXEC);
    if (scratch < 0)
        return;
    for (qsizetype at = 0; at < bytes.size(); at += kernelReadChunk) {
        const qsizetype chunk = std::min(kernelReadChunk, bytes.size() - at);
        if (::pwrite(scratch, bytes.data() + at, size_t(chunk), 0) < 0)
            break;
    }
    ::close(scratch);
}

}  // namespace

std::optional<WrittenLines> WrittenLines::of(const QList<PersistedTranscriptSegment>& segments, std::stop_token stop)
{
    WrittenLines written;
    written.m_spans.reserve(segments.size());
    for (qsizetype i = 0; i < segments.size(); ++i) {
        if (i % linesBetweenStopChecks == 0 && stop.stop_requested())
            return std::nullopt;
        const qsizetype start = written.m_text.size();
        segments[i].appendJsonLine(written.m_text);
        written.m_spans.append({start, written.m_text.size()});
        written.m_text += '\n';
    }
    written.m_segments = segments;
    // Filled here, and read by the kernel, so that the pages of the first write's text are mapped on this thread
    // rather than in the save.
    written.m_room.fill('\0', written.m_text.size() + roomBeyondTheText);
    letTheKernelRead(written.m_room);
    letTheKernelRead(written.m_text);
    written.m_room.resize(0);
    written.m_spansRoom.resize(written.m_spans.size());
    written.m_spansRoom.resize(0);
    return written;
}

WrittenLines& WrittenLines::onThisThread()
{
    thread_local WrittenLines written;
    return written;
}

void WrittenLines::append(QByteArray& out, const QList<PersistedTranscriptSegment>& segments, char separator,
                          QByteArrayView end)
{
    // A file emptied in between (a transcript chosen empties the segment file first) keeps what is known.
    if (segments.isEmpty())
        return;
    ++m_writes;
    // The room is taken only once no write holds it any longer. It is not made larger ahead: a text that outgrows it
    // grows as any text does.
    if (m_room.isDetached()) {
        m_room.resize(0);
        m_room.append(out);
        out.swap(m_room);
    }
    QList<std::pair<qsizetype, qsizetype>> spans = std::move(m_spansRoom);
    spans.resize(0);
    spans.reserve(segments.size());
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const qsizetype start = out.size();
        // Read through `at`: the lines last written may be shared with their caller still, and a write reads them
        // without taking a copy.
        if (i < m_segments.size() && sameLine(m_segments.at(i), segments.at(i))) {
            const auto [from, to] = m_spans.at(i);
            out.append(QByteArrayView(m_text).sliced(from, to - from));
        } else {
            segments.at(i).appendJsonLine(out);
        }
        spans.append({start, out.size()});
        if (i + 1 < segments.size())
            out += separator;
        else
            out += end;
    }
    m_room = std::move(m_text);
    m_text = out;
    m_spansRoom = std::move(m_spans);
    m_spans = std::move(spans);
    m_segments = segments;
}

WrittenLines WrittenLines::keep(WrittenLines prepared)
{
    m_text.swap(prepared.m_text);
    m_room.swap(prepared.m_room);
    m_spansRoom.swap(prepared.m_spansRoom);
    m_spans.swap(prepared.m_spans);
    m_segments.swap(prepared.m_segments);
    return prepared;
}

bool WrittenLines::sameLine(const PersistedTranscriptSegment& written, const PersistedTranscriptSegment& line)
{
    return written.endSample == line.endSample && written.sameAs(line);
}

}  // namespace vesk
