#pragma once

#include <QMimeData>
#include <memory>

namespace vesk {

// Everything the clipboard holds, copied eagerly: on X11 the owner serves its data only while it runs and only
// on request, so a later read could find nothing. Main thread only (the clipboard lives there).
class ClipboardSnapshot {
public:
    // Copies every format that yields data; an empty clipboard gives an empty snapshot.
    static ClipboardSnapshot take();
    // Clears the clipboard and, unless the snapshot is empty, writes every format back.
    void restore() const;

    bool isEmpty() const { return !m_data || m_data->formats().isEmpty(); }

private:
    std::shared_ptr<const QMimeData> m_data;
};

}  // namespace vesk
