#pragma once

#include <QByteArray>
#include <functional>

namespace vesk {

// Cuts a byte stream of whole audio frames into slices of a fixed length. The audio server hands over audio in
// fragments several slices long (fewer wake-ups); the capture code works on one slice at a time. Bytes that do not
// fill a slice yet wait for the next fragment.
class FrameSlicer {
public:
    // `sliceBytes` 0 or less: every fragment is passed on whole.
    explicit FrameSlicer(qsizetype sliceBytes = 0) : m_sliceBytes(sliceBytes) {}

    void setSliceBytes(qsizetype sliceBytes);
    // Appends `length` bytes and calls `slice` for every complete slice, in order.
    void append(const char* data, qsizetype length, const std::function<void(QByteArray)>& slice);
    // Drops the bytes waiting for the rest of their slice (the stream restarts or lost audio).
    void clear() { m_pending.clear(); }
    qsizetype pendingBytes() const { return m_pending.size(); }

private:
    qsizetype m_sliceBytes;
    QByteArray m_pending;
};

}  // namespace vesk
