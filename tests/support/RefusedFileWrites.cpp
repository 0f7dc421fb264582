#include "RefusedFileWrites.h"

#include "core/PrivateFile.h"

namespace vesk::test {

RefusedFileWrites::RefusedFileWrites(QString pathEnding, int error, QString afterWriteOf)
    : m_pathEnding(std::move(pathEnding))
    , m_error(error)
    , m_afterWriteOf(std::move(afterWriteOf))
    , m_full(m_afterWriteOf.isEmpty())
{
    PrivateFile::setWriteRefusal([this](const QString& path) {
        if (!m_full && path.endsWith(m_afterWriteOf)) {
            m_full = true;
            return 0;
        }
        if (!m_full || !path.endsWith(m_pathEnding))
            return 0;
        ++m_refused;
        return m_error;
    });
}

RefusedFileWrites::~RefusedFileWrites()
{
    PrivateFile::setWriteRefusal({});
}

}  // namespace vesk::test
