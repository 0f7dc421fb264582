#include "activity/ActivityUploadRound.h"

#include "activity/ActivityBlockBuffer.h"
#include "activity/ActivityLog.h"
#include "activity/ActivitySessionAccess.h"
#include "activity/ActivityUploadBatch.h"
#include "config/AppSettings.h"
#include "config/SettingsKeys.h"
#include "config/SettingsStore.h"
#include "service/VeskJson.h"
#include "service/VeskRecorderAPI.h"

#include <QCoroFuture>

namespace vesk {

namespace {

QString orNil(const std::optional<QString>& value)
{
    return value.value_or(QStringLiteral("nil"));
}

void logPreview(const ActivityData::UploadPayload& first)
{
    qCInfo(lcActivity).noquote()
        << QStringLiteral("[%1] Activity upload preview app=%2 domain=%3 title=%4 workspace=%5 document=%6")
               .arg(AppSettings::appVersionString(), first.app_name, orNil(first.domain),
                    privateValue(lcActivity(), first.window_title),
                    first.workspace_name ? privateValue(lcActivity(), *first.workspace_name) : QStringLiteral("nil"),
                    first.document_name ? privateValue(lcActivity(), *first.document_name) : QStringLiteral("nil"));
}

}  // namespace

ActivityUploadRound::ActivityUploadRound(ActivityBlockBuffer& buffer, VeskRecorderAPI& api,
                                         const BrowserTabDetector& tabs)
    : m_buffer(buffer), m_api(api), m_tabs(tabs)
{
}

QCoro::Task<ActivityUploadOutcome> ActivityUploadRound::run(const ActivitySessionAccess* session)
{
    using Kind = ActivityUploadOutcome::Kind;
    // Nothing is sent for a user who never agreed to tracking, even when the switch reads on.
    if (!SettingsStore::boolValue(SettingsKeys::activityTrackingEnabled, false)
        || !SettingsStore::boolValue(SettingsKeys::activityTrackingConsentCompleted, false) || !session)
        co_return ActivityUploadOutcome{};
    auto reading = session->apiCredentials();
    const std::optional<VeskAPICredentials> credentials = co_await reading;
    const std::optional<QString> account = session->accountIdentity();
    if (!credentials || !account || session->isMeetingBusy())
        co_return ActivityUploadOutcome{};

    auto taking = m_buffer.takeBatch(batchLimit, *account);
    const QList<ActivityData::Block> batch = co_await taking;
    const ActivityUploadBatch::Prepared prepared = ActivityUploadBatch::prepare(batch);
    if (prepared.blocks.isEmpty()) {
        auto counting = m_buffer.blockCount();
        const int count = co_await counting;
        co_return ActivityUploadOutcome{Kind::emptyBatch, count, {}, {}};
    }

    ActivityData::UploadRequest request;
    request.account_id = session->selectedWorkspaceID();
    if (!request.account_id)
        request.account_id = SettingsStore::stringValue(SettingsKeys::lastWorkspaceID);
    const bool fullURLs = SettingsStore::boolValue(SettingsKeys::activityCaptureFullURLs, false);
    for (const ActivityData::Block& block : prepared.blocks)
        request.blocks.append(ActivityData::UploadPayload::fromBlock(block, fullURLs, m_tabs));
    logPreview(request.blocks.first());

    ActivityUploadOutcome outcome;
    try {
        auto sending = m_api.uploadActivity(request.toJson(), credentials->baseURL, credentials->token);
        const QByteArray answer = co_await sending;
        const auto response = VeskJsonReader::readBody<ActivityData::UploadResponse>(answer);
        outcome.kind = Kind::uploaded;
        outcome.notice = ActivityData::UploadResponse::summary(response.inserted, response.matched);
    } catch (const VeskRecorderError& error) {
        if (error.kind() == VeskRecorderError::Kind::activitySyncUnavailable) {
            outcome.kind = Kind::unavailable;
            outcome.notice = error.message() + QLatin1Char(' ') + QString::number(prepared.blocks.size()) +
                             QStringLiteral(" block(s) kept locally.");
            qCWarning(lcActivity).noquote() << QStringLiteral("Activity sync unavailable: %1").arg(error.message());
        } else {
            outcome.kind = Kind::failed;
            outcome.error = error.description();
        }
    } catch (const Error& error) {
        outcome.kind = Kind::failed;
        outcome.error = error.description();
    }
    if (outcome.kind == Kind::failed)
        qCCritical(lcActivity).noquote() << QStringLiteral("Activity upload failed: %1").arg(outcome.error);
    if (outcome.kind != Kind::uploaded)
        co_return outcome;

    // Every block of the batch is settled: the ones sent, and the ones whose time the sent call blocks cover.
    QSet<QString> settled = prepared.droppedIDs;
    for (const ActivityData::Block& block : prepared.blocks)
        settled.insert(block.id);
    auto removing = m_buffer.removeUploaded(settled);
    outcome.bufferedBlockCount = co_await removing;
    qCInfo(lcActivity).noquote() << QStringLiteral("Uploaded activity blocks: %1").arg(outcome.notice);
    co_return outcome;
}

}  // namespace vesk
