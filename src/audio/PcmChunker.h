#pragma once

#include <QByteArray>
#include <functional>

namespace vesk {

// The pending bytes of a streaming capture and the rule that cuts them into chunks: whenever at least
// `minChunkBytes` are pending, a chunk of up to `maxChunkBytes` leaves, in order, as its own copy. Fewer bytes wait
// for more audio and are never delivered as a short chunk.
class PcmChunker {
public:
    static constexpr qsizetype minChunkBytes = 3200;  // 100 ms of 16 kHz mono 16-bit audio
    static constexpr qsizetype maxChunkBytes = 8000;  // 250 ms

    void append(const QByteArray& bytes) { m_pending.append(bytes); }
    // Cuts every chunk the pending bytes allow. The bytes leave whether or not `deliver` is set.
    void emitChunks(const std::function<void(QByteArray)>& deliver);
    // Hands over all pending bytes, leaving none.
    QByteArray takePending();
    void clear() { m_pending.clear(); }
    qsizetype pendingSize() const { return m_pending.size(); }

private:
    QByteArray m_pending;
};

}  // namespace vesk
