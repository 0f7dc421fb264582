#include "RefusedFileWrites.h"

#include "core/PrivateFile.h"

namespace vesk::test {

RefusedFileWrites::RefusedFileWrites(QString pathEnding, int error) : m_pathEnding(std::move(pathEnding)), m_error(error)
{
    PrivateFile::setWriteRefusal([this](const QString& path) {
        if (!path.endsWith(m_pathEnding))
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
