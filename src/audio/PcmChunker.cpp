#include "audio/PcmChunker.h"

#include <algorithm>

namespace vesk {

void PcmChunker::emitChunks(const std::function<void(QByteArray)>& deliver)
{
    while (m_pending.size() >= minChunkBytes) {
        const qsizetype length = std::min(m_pending.size(), maxChunkBytes);
        // first() copies: the consumer keeps its chunk while the pending buffer moves on.
        QByteArray chunk = m_pending.first(length);
        m_pending.remove(0, length);
        if (deliver)
            deliver(std::move(chunk));
    }
}

QByteArray PcmChunker::takePending()
{
    return std::exchange(m_pending, QByteArray());
}

}  // namespace vesk
