#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <optional>

namespace vesk {

// A workspace of the signed-in account, as the recording page offers it.
struct ScreenRecordingWorkspace {
    QString id;
    QString name;
    bool operator==(const ScreenRecordingWorkspace&) const = default;
};

// The account's workspaces for a take. Never throws: an account that cannot be asked gives none.
class ScreenRecordingWorkspaceSource {
public:
    virtual ~ScreenRecordingWorkspaceSource() = default;
    virtual QCoro::Task<QList<ScreenRecordingWorkspace>> loadWorkspaces() = 0;
    // The workspace chosen last, when it is among `workspaces`.
    virtual std::optional<QString> preferredWorkspace(const QList<ScreenRecordingWorkspace>& workspaces) = 0;
};

// The transcript of a take's sound; throws Error with a sentence for the user.
class ScreenRecordingTranscriber {
public:
    virtual ~ScreenRecordingTranscriber() = default;
    virtual QCoro::Task<QString> transcribe(QString filePath) = 0;
    virtual void cancel() = 0;
};

// Until the account side and the take transcript are built: no workspaces, no transcript.
class NullScreenRecordingWorkspaceSource final : public ScreenRecordingWorkspaceSource {
public:
    QCoro::Task<QList<ScreenRecordingWorkspace>> loadWorkspaces() override;
    std::optional<QString> preferredWorkspace(const QList<ScreenRecordingWorkspace>&) override { return std::nullopt; }
};

class NullScreenRecordingTranscriber final : public ScreenRecordingTranscriber {
public:
    QCoro::Task<QString> transcribe(QString filePath) override;
    void cancel() override {}
};

}  // namespace vesk
