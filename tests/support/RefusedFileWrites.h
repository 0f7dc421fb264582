#pragma once

#include <QString>
#include <atomic>
#include <cerrno>

namespace vesk::test {

// While it lives, the writer under every store refuses each replacing write of a file whose path ends with
// `pathEnding` as a full disk would (ENOSPC); every other file is written as usual, and nothing else in the process
// is limited. Counts the writes it refused. One lives at a time. With `afterWriteOf`, the disk fills up only with a
// write of a file whose path ends so (another file): the refusals begin with the next write of `pathEnding`.
class RefusedFileWrites {
public:
    explicit RefusedFileWrites(QString pathEnding, int error = ENOSPC, QString afterWriteOf = {});
    ~RefusedFileWrites();
    RefusedFileWrites(const RefusedFileWrites&) = delete;
    RefusedFileWrites& operator=(const RefusedFileWrites&) = delete;

    int refused() const { return m_refused; }

private:
    QString m_pathEnding;
    int m_error;
    QString m_afterWriteOf;
    std::atomic<bool> m_full;
    std::atomic<int> m_refused = 0;
};

}  // namespace vesk::test
