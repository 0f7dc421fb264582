#include "platform/FrameSlicer.h"

namespace vesk {

void FrameSlicer::setSliceBytes(qsizetype sliceBytes)
{
    if (sliceBytes != m_sliceBytes)
        m_pending.clear();
    m_sliceBytes = sliceBytes;
}

void FrameSlicer::append(const char* data, qsizetype length, const std::function<void(QByteArray)>& slice)
{
    if (length <= 0)
        return;
    if (m_sliceBytes <= 0) {
        slice(QByteArray(data, length));
        return;
    }
    qsizetype offset = 0;
    if (!m_pending.isEmpty()) {
        const qsizetype fill = std::min(m_sliceBytes - m_pending.size(), length);
        m_pending.append(data, fill);
        offset = fill;
        if (m_pending.size() < m_sliceBytes)
            return;
        slice(std::exchange(m_pending, QByteArray()));
    }
    // Whole slices straight from the fragment, without passing through the pending bytes.
    for (; length - offset >= m_sliceBytes; offset += m_sliceBytes)
        slice(QByteArray(data + offset, m_sliceBytes));
    m_pending.append(data + offset, length - offset);
}

}  // namespace vesk
