#pragma once

#include <QMimeData>
#include <QStringList>
#include <memory>

namespace vesk {

// Everything the clipboard holds, copied eagerly: on X11 the owner serves its data only while it runs and only
// on request, so a later read could find nothing. Main thread only (the clipboard lives there).
class ClipboardSnapshot {
public:
    // Copies every format that yields data. A data format offered whose read comes back empty (its owner did not
    // answer in time, or would not give it) is left out and listed by `unread`.
    static ClipboardSnapshot take();
    // Reads the unread formats once more; a clipboard that changed meanwhile is taken afresh.
    void readAgain();
    // Clears the clipboard and, unless the snapshot is empty, writes every format back.
    void restore() const;

    bool isEmpty() const { return !m_data || m_data->formats().isEmpty(); }
    const QStringList& unread() const { return m_unread; }

private:
    std::shared_ptr<QMimeData> m_data;
    QStringList m_offered;
    QStringList m_unread;
};

}  // namespace vesk
