#pragma once

#include "speech/speakers/SpeakerFeatures.h"
#include "speech/speakers/SpeakerNumbering.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>

namespace vesk {

// Session speaker ids: 1 for the first speaker of a stream, then the highest ordinary id plus one; ids from
// 9000 up are special.
namespace SessionSpeakerIDs {
inline constexpr qint64 first = 1;
inline constexpr qint64 specialStart = 9000;
// Speech that could not be attributed once several speakers are known.
inline constexpr qint64 unattributed = 9001;
inline bool isOrdinary(qint64 id) { return id < specialStart; }
}  // namespace SessionSpeakerIDs

// Gives the speakers of one audio stream a stable identity across the diarization windows of a meeting: every
// window numbers its speakers afresh, and the registry maps them onto session speakers by comparing their voice
// features with a centroid kept per session speaker. It also owns the names shown for them. One registry per
// stream: "Them" for the system audio, "Me" for the microphone. Main thread only.
// What a remote speaker shows: its name, and the client it is linked to.
struct ThemSpeakerNaming {
    QString name;
    std::optional<QString> clientID;
    bool operator==(const ThemSpeakerNaming&) const = default;
};

class ThemSpeakerRegistry final {
public:
    static constexpr float centroidMatchMaxDistance = 0.28f;
    static constexpr float centroidUpdateAlpha = 0.25f;
    // Largest distance at which two local speakers of one window are taken for one voice.
    static constexpr float meMergeThreshold = 0.15f;
    static constexpr float themMergeThreshold = 0.08f;
    // On the system audio, two speakers with this much speech each are never taken for one voice.
    static constexpr float longSpeechSeconds = 3.0f;

    static inline const QString meLabel = QStringLiteral("Me");
    static inline const QString themLabel = QStringLiteral("Them");

    // Registries of one meeting that share `numbering` never show one "Speaker N" for two people, and a number
    // once shown stays with its speaker. Without it, numbers follow the ids and the caller's offset.
    explicit ThemSpeakerRegistry(QString primaryLabel, std::shared_ptr<SpeakerNumbering> numbering = {});
    ~ThemSpeakerRegistry();
    ThemSpeakerRegistry(const ThemSpeakerRegistry&) = delete;
    ThemSpeakerRegistry& operator=(const ThemSpeakerRegistry&) = delete;
    // A copy with a numbering of its own, copied from this one's: what is worked out on it (the labels a change
    // would give) leaves this registry and the other registries of its meeting as they are.
    std::unique_ptr<ThemSpeakerRegistry> detachedCopy() const;

    // Maps one window's local speakers onto session speakers, creating and moving centroids.
    QMap<qint64, qint64> assignSessionSpeakers(const QMap<qint64, VoiceFeatureVector>& features,
                                               const QList<qint64>& firstSpeechOrder,
                                               const QMap<qint64, float>& durations);
    // The id for speech of a window that could not be diarized.
    qint64 fallbackSpeakerID();

    // Re-registers the ids found in the transcript (after reloading segments or a crash).
    void registerSpeakerIDs(const QList<std::optional<qint64>>& indices);
    template <typename Segments>
    void registerThemSpeakerIDs(const Segments& segments)
    {
        registerDistinctIDs(distinctOrdinaryIDs(segments, [](const auto& segment) { return segment.themSpeakerIndex; }));
    }
    template <typename Segments>
    void registerMeSpeakerIDs(const Segments& segments)
    {
        registerDistinctIDs(distinctOrdinaryIDs(segments, [](const auto& segment) { return segment.meSpeakerIndex; }));
    }

    int numberedSpeakerCount() const;
    QString label(qint64 id, qint64 offset) const;

    void setCustomName(qint64 id, const QString& name);
    void linkClient(qint64 id, const QString& clientID, const QString& name);
    void unlinkClient(qint64 id);
    // The name with its client link, or unlinked where it has none; an empty name clears both.
    void giveName(qint64 id, const QString& name, const std::optional<QString>& clientID);
    // What the speaker `id` shows: its name, and the client it is linked to.
    ThemSpeakerNaming naming(qint64 id) const;
    void decodeNameMap(const QMap<QString, QString>& names);
    // Replaces the client links with a checkpoint's (keyed as its names); a speaker without a name takes no link.
    void decodeClientLinks(const QMap<QString, QString>& links);
    // The speaker `id` is shown as "Speaker <number>", as it was before (SpeakerNumbering::keep), also while it is
    // the stream's only speaker; nothing without a shared numbering.
    void keepNumber(qint64 id, int number);
    // The number the speaker `id` is shown with; none before it was shown numbered, or without a shared numbering.
    std::optional<int> shownNumber(qint64 id) const;
    // Frees the numbers of this registry's speakers but those in `kept`, which keep theirs; speakers shown later
    // take numbers none holds.
    void renumberKeeping(const QMap<qint64, int>& kept);
    // Forgets one speaker: its voice, name and client link.
    void forgetSpeaker(qint64 id);
    // The voice heard as `from` is the speaker `to`'s: its centroid goes to `to` (one `to` has stays when `from`
    // has none), so later speech of that voice takes `to`, and `from` is forgotten.
    void moveVoice(qint64 from, qint64 to);
    void reset();

    const QString& primaryLabel() const { return m_primaryLabel; }
    bool isMe() const { return m_primaryLabel == meLabel; }
    bool hasMultipleSpeakers() const { return m_hasMultipleSpeakers; }
    const QMap<qint64, VoiceFeatureVector>& sessionCentroids() const { return m_sessionCentroids; }
    const QMap<qint64, QString>& customNames() const { return m_customNames; }
    const QMap<qint64, QString>& linkedClientIDs() const { return m_linkedClientIDs; }

    // Building blocks, open for tests.
    std::optional<qint64> nearestCentroid(const VoiceFeatureVector& vector, const QSet<qint64>& excluded) const;
    void updateCentroid(qint64 id, const VoiceFeatureVector& vector);
    VoiceFeatureVector blendCentroid(const VoiceFeatureVector& old, const VoiceFeatureVector& vector) const;
    qint64 nextSpeakerID() const;

private:
    // The ordinary ids `index` finds in `segments`, each once. A meeting has a handful of speakers and may have
    // thousands of lines, each commit registers them all: a short list looked through beats a hash here.
    template <typename Segments, typename Index>
    static QList<qint64> distinctOrdinaryIDs(const Segments& segments, Index index)
    {
        QList<qint64> ids;
        for (const auto& segment : segments) {
            const auto value = index(segment);
            if (value && SessionSpeakerIDs::isOrdinary(static_cast<qint64>(*value)) && !ids.contains(*value))
                ids.append(static_cast<qint64>(*value));
        }
        return ids;
    }
    void registerDistinctIDs(const QList<qint64>& ids);

    QString m_primaryLabel;
    std::shared_ptr<SpeakerNumbering> m_numbering;
    QMap<qint64, VoiceFeatureVector> m_sessionCentroids;
    QMap<qint64, QString> m_customNames;
    QMap<qint64, QString> m_linkedClientIDs;
    // Speakers shown with the number they were shown with before, whatever the count of speakers.
    QSet<qint64> m_keptNumbers;
    bool m_hasMultipleSpeakers = false;
};

namespace SpeakerFeatures {

// Cosine distance 1 − a·b / (‖a‖‖b‖) clamped to [0, 2]; 1 when either vector has no length.
double cosineDistance(const VoiceFeatureVector& a, const VoiceFeatureVector& b);

// Groups local speakers of one window whose voices are closer than `threshold`; every id maps to the smallest id
// of its group. With `keepLongSpeakersApart` and durations given, no group ever holds two speakers that each
// spoke `ThemSpeakerRegistry::longSpeechSeconds` or more.
QMap<qint64, qint64> localSpeakerMergeMap(const QMap<qint64, VoiceFeatureVector>& features,
                                          const QMap<qint64, float>& durations, bool keepLongSpeakersApart,
                                          float threshold);
// The unweighted mean vector of every group, keyed by the group's root.
QMap<qint64, VoiceFeatureVector> mergedVoiceFeatures(const QMap<qint64, VoiceFeatureVector>& features,
                                                     const QMap<qint64, qint64>& mergeMap);

}  // namespace SpeakerFeatures
}  // namespace vesk
