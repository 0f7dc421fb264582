#pragma once

#include "core/Error.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <chrono>
#include <optional>

namespace vesk {

class BrowserTabDetector;
class VeskJsonReader;

// The values of activity tracking: samples, the blocks they merge into, the buffer's document and the upload's
// wire records. Plain values; none refers to a service or a file.
namespace ActivityData {

// A block-buffer document or block that does not have the required form.
class DecodeError : public Error {
public:
    using Error::Error;
};

struct IDEContext {
    std::optional<QString> workspaceName;
    std::optional<QString> workspacePath;
    std::optional<QString> documentName;
    std::optional<QString> documentPath;
    std::optional<QString> branchName;
    std::optional<QString> contextLabel;

    bool operator==(const IDEContext&) const = default;
    bool hasAnyField() const;
    // This context with every present field of `other` laid over it.
    IDEContext merge(const std::optional<IDEContext>& other) const;

    QByteArray toJson() const;
    static IDEContext fromJson(const QJsonObject& object);
};

struct Sample {
    QDateTime capturedAt;
    QString appName;
    QString bundleID;
    QString windowTitle;
    std::optional<QString> domain;
    std::optional<QString> url;
    std::optional<QString> pageTitle;
    std::optional<IDEContext> ideContext;
    std::optional<QString> callSessionKey;
    std::optional<QString> callLabel;

    bool operator==(const Sample&) const = default;
    QString mergeKey() const;
};

struct Block {
    QString id;
    QString appName;
    QString bundleID;
    QString windowTitle;
    std::optional<QString> domain;
    std::optional<QString> url;
    std::optional<QString> pageTitle;
    std::optional<IDEContext> ideContext;
    std::optional<QString> callSessionKey;
    std::optional<QString> callLabel;
    QDateTime startedAt;
    QDateTime endedAt;

    bool operator==(const Block&) const = default;
    QString mergeKey() const;
    bool isCallBlock() const { return callSessionKey.has_value(); }

    // A new block with a fresh upper-case UUID, covering the sample's moment up to `endedAt`.
    static Block fromSample(const Sample& sample, const QDateTime& endedAt);
    // A copy grown by the sample; this block is not changed.
    Block extended(const Sample& sample, std::chrono::seconds pollInterval) const;

    // The buffer file's form: keys in declaration order, dates as whole-second UTC date-time strings.
    QByteArray toJson() const;
    static Block fromJson(const QJsonObject& object);
};

struct BufferSnapshot {
    std::optional<Block> openBlock;
    QList<Block> pending;
    // Digest of the account the blocks were recorded under; none for a buffer no account has claimed yet.
    std::optional<QString> owner;

    bool operator==(const BufferSnapshot&) const = default;
    QByteArray toJson() const;
    // Throws DecodeError for anything but a complete, well-formed document.
    static BufferSnapshot fromJson(const QByteArray& bytes);
};

struct UploadPayload {
    QString app_name;
    QString bundle_id;
    std::optional<QString> domain;
    std::optional<QString> url;
    QString window_title;
    QString started_at;
    QString ended_at;
    qint64 duration_seconds = 1;
    std::optional<QString> workspace_name;
    std::optional<QString> workspace_path;
    std::optional<QString> document_name;
    std::optional<QString> document_path;
    std::optional<QString> branch_name;
    std::optional<QString> context_label;
    std::optional<QString> call_session_key;

    bool operator==(const UploadPayload&) const = default;
    QByteArray toJson() const;
    // The wire form of one block.
    static UploadPayload fromBlock(const Block& block, bool captureFullURLs, const BrowserTabDetector& tabs);
};

struct UploadRequest {
    std::optional<QString> account_id;
    QList<UploadPayload> blocks;
    QByteArray toJson() const;
};

struct UploadResponse {
    std::optional<qint64> inserted;
    std::optional<qint64> matched;
    std::optional<QString> account_id;

    static UploadResponse read(const VeskJsonReader& reader);
    // The notice shown after a successful upload.
    static QString summary(std::optional<qint64> inserted, std::optional<qint64> matched);
};

// "2026-03-01T09:15:00Z": UTC, whole seconds.
QString internetDateTime(const QDateTime& date);
// The strict reverse; none for any other form (a fraction of a second, an offset, a missing Z).
std::optional<QDateTime> parseInternetDateTime(const QString& text);

}  // namespace ActivityData
}  // namespace vesk
