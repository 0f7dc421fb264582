#include "activity/ActivityBlockBuffer.h"

#include "activity/ActivityLog.h"
#include "core/AppPaths.h"
#include "core/JsonFile.h"
#include "core/PrivateFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

namespace vesk {

namespace {

const QString activityFolderName = QStringLiteral("Activity");
const QString fileName = QStringLiteral("pending-blocks.json");
const QString runtimeFileName = QStringLiteral("activity-pending-blocks.json");
// The runtime folder is not below ours, so it is made private here.
bool ensurePrivateFolder(const QString& path)
{
    return AppPaths::ensureFolder(path) && PrivateFile::makePrivate(path);
}

QString ownerDigest(const QString& account)
{
    return QString::fromLatin1(QCryptographicHash::hash(account.toUtf8(), QCryptographicHash::Sha256).toHex());
}

}  // namespace

struct ActivityBlockBuffer::State {
    QString filePath;
    std::chrono::seconds pollInterval;
    std::optional<ActivityData::Block> openBlock;
    QList<ActivityData::Block> pending;
    std::optional<QString> owner;

    int count() const { return static_cast<int>(pending.size()) + (openBlock ? 1 : 0); }

    void load()
    {
        if (filePath.isEmpty())
            return;
        const QFileInfo info(filePath);
        if (!info.exists() && !info.isSymLink())
            return;
        const std::optional<QByteArray> read = PrivateFile::read(filePath);
        if (!read) {
            qCWarning(lcActivity) << "The activity block buffer is not a plain file that can be read.";
            return;
        }
        const QByteArray& bytes = *read;
        if (bytes.isEmpty())
            return;
        try {
            ActivityData::BufferSnapshot snapshot = ActivityData::BufferSnapshot::fromJson(bytes);
            openBlock = std::move(snapshot.openBlock);
            pending = std::move(snapshot.pending);
            owner = std::move(snapshot.owner);
        } catch (const ActivityData::DecodeError& error) {
            // Kept beside the new file rather than overwritten by the next sample.
            const QString aside = JsonFile::moveAside(filePath);
            qCWarning(lcActivity).noquote() << error.description() << "The file was set aside as"
                                            << QFileInfo(aside).fileName();
        }
    }

    void persist() const
    {
        if (filePath.isEmpty())
            return;
        const ActivityData::BufferSnapshot snapshot{openBlock, pending, owner};
        try {
            JsonFile::writeBytes(filePath, snapshot.toJson());
        } catch (const JsonFileError& error) {
            // Memory stays authoritative; the next successful write catches up.
            qCWarning(lcActivity).noquote() << error.description();
        }
    }

    // Blocks recorded under another account are dropped before this account's work touches the buffer.
    void claim(const QString& account)
    {
        const QString digest = ownerDigest(account);
        if (owner && *owner != digest && count() > 0) {
            qCInfo(lcActivity) << "Discarded" << count() << "activity blocks recorded under another account.";
            openBlock.reset();
            pending.clear();
        }
        owner = digest;
    }

    void close(ActivityData::Block block, const QDateTime& next)
    {
        // The next context began at `next`: the closed block does not run on over it.
        if (next > block.startedAt && next < block.endedAt)
            block.endedAt = next;
        pending.append(std::move(block));
    }

    void ingest(const ActivityData::Sample& sample, std::chrono::seconds sampleInterval)
    {
        const std::chrono::seconds gapLimit = std::max(pollInterval, sampleInterval);
        if (openBlock) {
            const bool sameKey = openBlock->mergeKey() == sample.mergeKey();
            const bool inOrder = sample.capturedAt >= openBlock->startedAt;
            const bool withinGap = sample.capturedAt <= openBlock->endedAt.addSecs(gapLimit.count());
            if (sameKey && inOrder && withinGap) {
                openBlock = openBlock->extended(sample, pollInterval);
                return;
            }
            close(*std::exchange(openBlock, std::nullopt), sample.capturedAt);
        }
        openBlock = ActivityData::Block::fromSample(sample, sample.capturedAt.addSecs(pollInterval.count()));
    }
};

ActivityBlockBuffer::ActivityBlockBuffer(QString filePath, std::chrono::seconds pollInterval)
    : m_filePath(std::move(filePath)),
      m_state(std::make_shared<State>()),
      m_executor(QStringLiteral("zz.vesk.activity-buffer"))
{
    m_state->filePath = m_filePath;
    m_state->pollInterval = pollInterval;
    m_executor.run([state = m_state] { state->load(); });
}

ActivityBlockBuffer::~ActivityBlockBuffer() = default;

QString ActivityBlockBuffer::defaultFilePath()
{
    const QString folder = AppPaths::dataRoot() + QLatin1Char('/') + activityFolderName;
    if (ensurePrivateFolder(folder))
        return folder + QLatin1Char('/') + fileName;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime)) {
        const QString runtimeFolder = runtime + QStringLiteral("/VeskAssistant");
        if (ensurePrivateFolder(runtimeFolder))
            return runtimeFolder + QLatin1Char('/') + runtimeFileName;
    }
    qCWarning(lcActivity) << "No private folder for the activity block buffer; blocks are kept in memory only.";
    return {};
}

QFuture<int> ActivityBlockBuffer::ingest(ActivityData::Sample sample, QString account,
                                         std::chrono::seconds sampleInterval)
{
    return m_executor.run([state = m_state, sample = std::move(sample), account = std::move(account), sampleInterval] {
        state->claim(account);
        state->ingest(sample, sampleInterval);
        state->persist();
        return state->count();
    });
}

QFuture<QList<ActivityData::Block>> ActivityBlockBuffer::takeBatch(int limit, QString account)
{
    return m_executor.run([state = m_state, limit, account = std::move(account)] {
        const std::optional<QString> formerOwner = state->owner;
        const int formerCount = state->count();
        state->claim(account);
        const bool changed = state->openBlock || state->owner != formerOwner || state->count() != formerCount;
        if (state->openBlock)
            state->pending.append(*std::exchange(state->openBlock, std::nullopt));
        if (changed)
            state->persist();
        return state->pending.mid(0, std::max(0, limit));
    });
}

QFuture<int> ActivityBlockBuffer::removeUploaded(QSet<QString> ids)
{
    return m_executor.run([state = m_state, ids = std::move(ids)] {
        state->pending.removeIf([&](const ActivityData::Block& block) { return ids.contains(block.id); });
        if (state->openBlock && ids.contains(state->openBlock->id))
            state->openBlock.reset();
        state->persist();
        return state->count();
    });
}

QFuture<int> ActivityBlockBuffer::blockCount()
{
    return m_executor.run([state = m_state] { return state->count(); });
}

}  // namespace vesk
