#include "core/PrivateFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk::PrivateFile {

namespace {

constexpr mode_t privateFileBits = S_IRUSR | S_IWUSR;
constexpr mode_t privateFolderBits = S_IRWXU;

// A temporary file is named "<target>.tmp-" and then a random part: an unnamed file is linked under a random
// 64-bit number in base 36 (lower case, up to 13 digits); the fallback's mkostemp fills in six letters or digits.
constexpr auto temporaryMarker = ".tmp-";
constexpr auto mkostempPlaceholder = "XXXXXX";
constexpr int randomNameBase = 36;

bool isRandomPart(QStringView part)
{
    static const QRegularExpression pattern(
        QStringLiteral("^(?:[0-9a-z]{1,13}|[0-9A-Za-z]{%1})$").arg(std::strlen(mkostempPlaceholder)));
    return pattern.match(part).hasMatch();
}

// Whether a bare file name is one `write` gives its temporary files.
bool isLeftoverName(const QString& fileName)
{
    const qsizetype marker = fileName.lastIndexOf(QLatin1String(temporaryMarker));
    return marker > 0 && isRandomPart(QStringView(fileName).sliced(marker + qsizetype(std::strlen(temporaryMarker))));
}

// Removes a regular file, never a link or what it points to.
bool removeRegularFile(const QByteArray& path, const struct stat& status)
{
    return S_ISREG(status.st_mode) && ::unlink(path.constData()) == 0;
}

class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor(Descriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    // Closes now, reporting whether the kernel accepted the last writes.
    bool close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

bool writeAll(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        left -= written;
    }
    return true;
}

// Gives an unnamed file a fresh name beside `target`, written to `name`.
bool linkUnnamed(int fd, const QByteArray& target, QByteArray& name)
{
    const QByteArray descriptorPath = "/proc/self/fd/" + QByteArray::number(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = target + temporaryMarker + QByteArray::number(QRandomGenerator::global()->generate64(), randomNameBase);
        if (::linkat(AT_FDCWD, descriptorPath.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0)
            return true;
        if (errno != EEXIST)
            return false;
    }
    return false;
}

// Reports errno's failure; always false.
bool failWith(QString* error)
{
    if (error)
        *error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

// Writes run on several threads; the refusal is read under this lock and called outside it.
std::mutex refusalLock;
std::function<int(const QString&)> writeRefusal;

int refusalOf(const QString& path)
{
    std::function<int(const QString&)> refusal;
    {
        const std::lock_guard lock(refusalLock);
        refusal = writeRefusal;
    }
    return refusal ? refusal(path) : 0;
}

// A regular file opened to read, never through a link; an invalid descriptor otherwise.
Descriptor openRegular(const QString& path)
{
    Descriptor fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    struct stat status {};
    if (fd.valid() && (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)))
        return Descriptor(-1);
    return fd;
}

}  // namespace

bool readInPieces(const QString& path, qsizetype pieceBytes, const std::function<bool(QByteArrayView)>& take)
{
    const Descriptor fd = openRegular(path);
    if (!fd.valid())
        return false;
    QByteArray piece(pieceBytes, Qt::Uninitialized);
    for (;;) {
        const ssize_t got = ::read(fd.get(), piece.data(), size_t(piece.size()));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        if (!take(QByteArrayView(piece.constData(), qsizetype(got))))
            return false;
    }
}

std::optional<QByteArray> read(const QString& path, qint64 maximumBytes)
{
    const Descriptor fd = openRegular(path);
    struct stat status {};
    if (!fd.valid() || ::fstat(fd.get(), &status) != 0 || status.st_size > maximumBytes)
        return std::nullopt;
    QByteArray bytes;
    bytes.reserve(qsizetype(status.st_size));
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        if (bytes.size() + got > maximumBytes)
            return std::nullopt;
        bytes.append(buffer, qsizetype(got));
    }
    return bytes;
}

bool write(const QString& path, const QByteArray& bytes, QString* error, const std::function<bool()>& beforeCommit)
{
    if (const int refused = refusalOf(path)) {
        errno = refused;
        return failWith(error);
    }
    // A commit abandoned by `beforeCommit` fails as a cancelled operation.
    const auto mayCommit = [&] {
        if (!beforeCommit || beforeCommit())
            return true;
        errno = ECANCELED;
        return false;
    };
    const QByteArray target = QFile::encodeName(path);
    // An unnamed file of the folder first: a kill before the rename leaves nothing behind. It gets a name only for
    // the rename. Where the file system has no unnamed files, or /proc cannot name one, a named file stands in.
    QByteArray temporary;
    Descriptor fd(::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC,
                         privateFileBits));
    bool named = false;
    bool committing = false;
    if (fd.valid()) {
        if (!writeAll(fd.get(), bytes) || ::fsync(fd.get()) != 0 || !mayCommit())
            return failWith(error);
        committing = true;
        named = linkUnnamed(fd.get(), target, temporary);
    }
    if (!named) {
        temporary = target + temporaryMarker + mkostempPlaceholder;
        // mkostemp creates the file 0600 and exclusively, so nothing planted under the temporary name is followed.
        fd = Descriptor(::mkostemp(temporary.data(), O_CLOEXEC));
        if (!fd.valid())
            return failWith(error);
        if (!writeAll(fd.get(), bytes) || ::fchmod(fd.get(), privateFileBits) != 0 || ::fsync(fd.get()) != 0
            || (!committing && !mayCommit())) {
            const bool failed = failWith(error);
            ::unlink(temporary.constData());
            return failed;
        }
    }
    if (!fd.close() || ::rename(temporary.constData(), target.constData()) != 0) {
        const bool failed = failWith(error);
        ::unlink(temporary.constData());
        return failed;
    }
    return true;
}

void setWriteRefusal(std::function<int(const QString& path)> refusal)
{
    const std::lock_guard lock(refusalLock);
    writeRefusal = std::move(refusal);
}

void removeWithLeftovers(const QString& path)
{
    ::unlink(QFile::encodeName(path).constData());
    const QFileInfo file(path);
    const QString prefix = file.fileName() + QLatin1String(temporaryMarker);
    const QDir folder = file.dir();
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted)) {
        if (!name.startsWith(prefix) || !isRandomPart(QStringView(name).sliced(prefix.size())))
            continue;
        const QByteArray leftover = QFile::encodeName(folder.filePath(name));
        struct stat status {};
        if (::lstat(leftover.constData(), &status) == 0)
            removeRegularFile(leftover, status);
    }
}

bool removeStaleLeftover(const QString& path, const QDateTime& modifiedBefore)
{
    if (!isLeftoverName(QFileInfo(path).fileName()))
        return false;
    const QByteArray name = QFile::encodeName(path);
    struct stat status {};
    if (::lstat(name.constData(), &status) != 0)
        return false;
    const qint64 modifiedMs = qint64(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000;
    return modifiedMs < modifiedBefore.toMSecsSinceEpoch() && removeRegularFile(name, status);
}

bool append(const QString& path, const QByteArray& bytes)
{
    const Descriptor fd(::open(QFile::encodeName(path).constData(),
                               O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, privateFileBits));
    struct stat status {};
    if (!fd.valid() || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    return writeAll(fd.get(), bytes);
}

std::optional<char> lastByte(const QString& path)
{
    const Descriptor fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    struct stat status {};
    if (!fd.valid() || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0)
        return std::nullopt;
    char last = 0;
    if (::pread(fd.get(), &last, 1, status.st_size - 1) != 1)
        return std::nullopt;
    return last;
}

bool isRegularFile(const QString& path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode);
}

bool makePrivate(const QString& path)
{
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return false;
    if (S_ISLNK(status.st_mode))
        return false;
    const mode_t wanted = S_ISDIR(status.st_mode) ? privateFolderBits : privateFileBits;
    if ((status.st_mode & 07777) == wanted)
        return true;
    return ::chmod(QFile::encodeName(path).constData(), wanted) == 0;
}

}  // namespace vesk::PrivateFile
