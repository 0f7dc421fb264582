#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace vesk {

// The strips at the top of the meeting pane, as a pure function of the session's state.
struct StatusBanner {
    enum class Kind { processing, info, systemAudio, historyBehind, language, backlog };
    Kind kind;
    QString text;
    bool offersCancel = false;  // the processing banner's own "Cancel"
    bool operator==(const StatusBanner&) const = default;
};

struct StatusBannerInput {
    bool isProcessing = false;  // status processing
    bool isRecoveringArchivedTranscript = false;
    bool isRecording = false;  // loading the model or recording
    std::optional<QString> processingStatusMessage;
    std::optional<QString> systemAudioNotice;
    double transcriptionBacklogSeconds = 0;
    // The session controls above the banners already show "Cancel" for this finishing: one button is enough.
    bool controlsOfferCancel = false;
    // The history refused this meeting's transcript: its copy there is older than the meeting's files.
    bool historyCopyBehind = false;
    // The meeting is recognised as English against its language (MeetingRun::languageNotice): shown whenever the
    // meeting is open, and not dismissed, since it says why its text is English.
    std::optional<QString> languageNotice = std::nullopt;
    // A change the user made to it (a speaker named) that no file took, the meeting's own files included.
    bool changeUnsaved = false;
};

class StatusBanners {
public:
    static constexpr double backlogThresholdSeconds = 20;
    static const QString processingSuffix;
    static const QString historyBehindText;
    static const QString changeUnsavedText;

    static QList<StatusBanner> banners(const StatusBannerInput& input);
    static QString backlogText(double backlogSeconds);
};

}  // namespace vesk
