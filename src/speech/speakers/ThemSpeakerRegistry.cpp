#include "speech/speakers/ThemSpeakerRegistry.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <cmath>
#include <limits>

namespace vesk {

namespace {

const QString kSpeakerPrefix = QStringLiteral("Speaker ");

// A checkpoint key: an optional sign and at least one digit, nothing else, within the 64-bit range.
std::optional<qint64> parseSpeakerKey(const QString& key)
{
    static const QRegularExpression form(QStringLiteral("^[+-]?[0-9]+$"));
    if (!form.match(key).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = key.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// A checkpoint's map keyed by speaker: the entries whose key is a speaker and whose value is not blank, trimmed.
QMap<qint64, QString> decodedSpeakerMap(const QMap<QString, QString>& stored)
{
    QMap<qint64, QString> decoded;
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        const std::optional<qint64> id = parseSpeakerKey(it.key());
        const QString value = it.value().trimmed();
        if (id && !value.isEmpty())
            decoded.insert(*id, value);
    }
    return decoded;
}

}  // namespace

ThemSpeakerRegistry::ThemSpeakerRegistry(QString primaryLabel, std::shared_ptr<SpeakerNumbering> numbering)
    : m_primaryLabel(std::move(primaryLabel)), m_numbering(std::move(numbering))
{
}

ThemSpeakerRegistry::~ThemSpeakerRegistry()
{
    Q_ASSERT_X(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread(),
               "ThemSpeakerRegistry", "released off the main thread");
}

std::unique_ptr<ThemSpeakerRegistry> ThemSpeakerRegistry::detachedCopy() const
{
    auto copy = std::make_unique<ThemSpeakerRegistry>(
        m_primaryLabel, m_numbering ? std::make_shared<SpeakerNumbering>(*m_numbering) : nullptr);
    copy->m_sessionCentroids = m_sessionCentroids;
    copy->m_customNames = m_customNames;
    copy->m_linkedClientIDs = m_linkedClientIDs;
    copy->m_keptNumbers = m_keptNumbers;
    copy->m_hasMultipleSpeakers = m_hasMultipleSpeakers;
    return copy;
}

QMap<qint64, qint64> ThemSpeakerRegistry::assignSessionSpeakers(const QMap<qint64, VoiceFeatureVector>& features,
                                                                const QList<qint64>& firstSpeechOrder,
                                                                const QMap<qint64, float>& durations)
{
    QList<qint64> localOrder;
    QSet<qint64> seen;
    for (qint64 id : firstSpeechOrder)
        if (!seen.contains(id)) {
            seen.insert(id);
            localOrder.append(id);
        }
    for (auto it = features.cbegin(); it != features.cend(); ++it)
        if (!seen.contains(it.key())) {
            seen.insert(it.key());
            localOrder.append(it.key());
        }

    const float threshold = isMe() ? meMergeThreshold : themMergeThreshold;
    const QMap<qint64, qint64> mergeMap = SpeakerFeatures::localSpeakerMergeMap(features, durations, !isMe(), threshold);
    const QMap<qint64, VoiceFeatureVector> merged = SpeakerFeatures::mergedVoiceFeatures(features, mergeMap);
    auto rootOf = [&](qint64 id) { return mergeMap.value(id, id); };

    QList<qint64> rootOrder;
    QSet<qint64> rootsSeen;
    for (qint64 id : localOrder)
        if (const qint64 root = rootOf(id); !rootsSeen.contains(root)) {
            rootsSeen.insert(root);
            rootOrder.append(root);
        }

    QMap<qint64, qint64> sessionOfRoot;
    QSet<qint64> used;
    QList<qint64> withoutVoice;
    for (qint64 root : rootOrder) {
        VoiceFeatureVector vector = merged.value(root);
        if (vector.isEmpty())
            vector = features.value(root);
        if (vector.isEmpty()) {
            withoutVoice.append(root);
            continue;
        }
        if (const std::optional<qint64> match = nearestCentroid(vector, used)) {
            sessionOfRoot.insert(root, *match);
            used.insert(*match);
            updateCentroid(*match, vector);
            continue;
        }
        const qint64 id = nextSpeakerID();
        m_sessionCentroids.insert(id, vector);
        sessionOfRoot.insert(root, id);
        used.insert(id);
        if (id > SessionSpeakerIDs::first)
            m_hasMultipleSpeakers = true;
    }
    // A speaker the window heard too briefly to describe cannot be recognised: making it a new session speaker
    // would add one phantom speaker per window. Its speech goes where undiarized speech goes.
    for (qint64 root : std::as_const(withoutVoice))
        sessionOfRoot.insert(root, fallbackSpeakerID());

    QMap<qint64, qint64> result;
    QSet<qint64> ordinary;
    for (qint64 id : localOrder) {
        const qint64 session = sessionOfRoot.value(rootOf(id), SessionSpeakerIDs::first);
        result.insert(id, session);
        if (SessionSpeakerIDs::isOrdinary(session))
            ordinary.insert(session);
    }
    if (ordinary.size() > 1)
        m_hasMultipleSpeakers = true;
    return result;
}

qint64 ThemSpeakerRegistry::fallbackSpeakerID()
{
    if (!m_hasMultipleSpeakers && m_customNames.size() < 2 && m_sessionCentroids.size() < 2)
        return SessionSpeakerIDs::first;
    if (!m_sessionCentroids.contains(SessionSpeakerIDs::unattributed))
        m_sessionCentroids.insert(SessionSpeakerIDs::unattributed, {});
    return SessionSpeakerIDs::unattributed;
}

void ThemSpeakerRegistry::registerSpeakerIDs(const QList<std::optional<qint64>>& indices)
{
    registerDistinctIDs(distinctOrdinaryIDs(indices, [](const std::optional<qint64>& index) { return index; }));
}

void ThemSpeakerRegistry::registerDistinctIDs(const QList<qint64>& ids)
{
    m_hasMultipleSpeakers = ids.size() > 1;
    for (qint64 id : ids)
        if (!m_sessionCentroids.contains(id))
            m_sessionCentroids.insert(id, {});
}

int ThemSpeakerRegistry::numberedSpeakerCount() const
{
    int count = 0;
    for (auto it = m_sessionCentroids.cbegin(); it != m_sessionCentroids.cend(); ++it)
        if (it.key() > SessionSpeakerIDs::first && SessionSpeakerIDs::isOrdinary(it.key()))
            ++count;
    return count;
}

QString ThemSpeakerRegistry::label(qint64 id, qint64 offset) const
{
    if (!SessionSpeakerIDs::isOrdinary(id))
        return m_primaryLabel;
    if (const QString name = m_customNames.value(id); !name.isEmpty())
        return name;
    if (isMe()) {
        if (id <= SessionSpeakerIDs::first)
            return meLabel;
        return kSpeakerPrefix + QString::number(m_numbering ? m_numbering->number(m_primaryLabel, id) : id - 1);
    }
    if (!m_hasMultipleSpeakers && !m_keptNumbers.contains(id))
        return themLabel;
    return kSpeakerPrefix + QString::number(m_numbering ? m_numbering->number(m_primaryLabel, id) : offset + id);
}

void ThemSpeakerRegistry::setCustomName(qint64 id, const QString& name)
{
    if (!SessionSpeakerIDs::isOrdinary(id))
        return;
    const QString trimmed = name.trimmed();
    if (!trimmed.isEmpty()) {
        m_customNames.insert(id, trimmed);
    } else {
        m_customNames.remove(id);
        m_linkedClientIDs.remove(id);
    }
}

void ThemSpeakerRegistry::linkClient(qint64 id, const QString& clientID, const QString& name)
{
    const QString trimmed = name.trimmed();
    if (!SessionSpeakerIDs::isOrdinary(id) || trimmed.isEmpty())
        return;
    m_customNames.insert(id, trimmed);
    m_linkedClientIDs.insert(id, clientID);
}

void ThemSpeakerRegistry::unlinkClient(qint64 id)
{
    m_linkedClientIDs.remove(id);
}

void ThemSpeakerRegistry::giveName(qint64 id, const QString& name, const std::optional<QString>& clientID)
{
    if (clientID && !name.trimmed().isEmpty()) {
        linkClient(id, *clientID, name);
        return;
    }
    unlinkClient(id);
    setCustomName(id, name);
}

ThemSpeakerNaming ThemSpeakerRegistry::naming(qint64 id) const
{
    const auto linked = m_linkedClientIDs.constFind(id);
    return {m_customNames.value(id), linked != m_linkedClientIDs.cend() ? std::optional<QString>(*linked) : std::nullopt};
}

void ThemSpeakerRegistry::decodeNameMap(const QMap<QString, QString>& names)
{
    m_customNames = decodedSpeakerMap(names);
}

void ThemSpeakerRegistry::decodeClientLinks(const QMap<QString, QString>& links)
{
    m_linkedClientIDs.clear();
    const QMap<qint64, QString> decoded = decodedSpeakerMap(links);
    for (auto it = decoded.cbegin(); it != decoded.cend(); ++it)
        if (m_customNames.contains(it.key()))
            m_linkedClientIDs.insert(it.key(), it.value());
}

void ThemSpeakerRegistry::keepNumber(qint64 id, int number)
{
    if (!m_numbering || !SessionSpeakerIDs::isOrdinary(id))
        return;
    m_numbering->keep(m_primaryLabel, id, number);
    m_keptNumbers.insert(id);
}

std::optional<int> ThemSpeakerRegistry::shownNumber(qint64 id) const
{
    return m_numbering ? m_numbering->held(m_primaryLabel, id) : std::nullopt;
}

void ThemSpeakerRegistry::renumberKeeping(const QMap<qint64, int>& kept)
{
    if (!m_numbering)
        return;
    m_numbering->release(m_primaryLabel);
    for (auto it = kept.cbegin(); it != kept.cend(); ++it)
        keepNumber(it.key(), it.value());
}

void ThemSpeakerRegistry::forgetSpeaker(qint64 id)
{
    m_sessionCentroids.remove(id);
    m_customNames.remove(id);
    m_linkedClientIDs.remove(id);
}

void ThemSpeakerRegistry::moveVoice(qint64 from, qint64 to)
{
    if (from == to || !SessionSpeakerIDs::isOrdinary(from) || !SessionSpeakerIDs::isOrdinary(to))
        return;
    const VoiceFeatureVector voice = m_sessionCentroids.value(from);
    forgetSpeaker(from);
    m_keptNumbers.remove(from);
    if (!voice.isEmpty() || !m_sessionCentroids.contains(to))
        m_sessionCentroids.insert(to, voice);
}

void ThemSpeakerRegistry::reset()
{
    m_sessionCentroids.clear();
    m_customNames.clear();
    m_linkedClientIDs.clear();
    m_keptNumbers.clear();
    m_hasMultipleSpeakers = false;
    if (m_numbering)
        m_numbering->release(m_primaryLabel);
}

std::optional<qint64> ThemSpeakerRegistry::nearestCentroid(const VoiceFeatureVector& vector,
                                                           const QSet<qint64>& excluded) const
{
    std::optional<qint64> best;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (auto it = m_sessionCentroids.cbegin(); it != m_sessionCentroids.cend(); ++it) {
        if (!SessionSpeakerIDs::isOrdinary(it.key()) || excluded.contains(it.key()) || it->isEmpty()
            || it->size() != vector.size())
            continue;
        const double d = SpeakerFeatures::cosineDistance(vector, *it);
        if (d < bestDistance) {
            bestDistance = d;
            best = it.key();
        }
    }
    if (best && bestDistance <= double(centroidMatchMaxDistance))
        return best;
    return std::nullopt;
}

void ThemSpeakerRegistry::updateCentroid(qint64 id, const VoiceFeatureVector& vector)
{
    const VoiceFeatureVector old = m_sessionCentroids.value(id);
    if (!old.isEmpty() && old.size() == vector.size())
        m_sessionCentroids.insert(id, blendCentroid(old, vector));
    else
        m_sessionCentroids.insert(id, vector);
}

VoiceFeatureVector ThemSpeakerRegistry::blendCentroid(const VoiceFeatureVector& old,
                                                      const VoiceFeatureVector& vector) const
{
    VoiceFeatureVector out(old.size());
    for (qsizetype i = 0; i < old.size(); ++i)
        out[i] = (1.0f - centroidUpdateAlpha) * old[i] + centroidUpdateAlpha * vector[i];
    return out;
}

qint64 ThemSpeakerRegistry::nextSpeakerID() const
{
    std::optional<qint64> highest;
    for (auto it = m_sessionCentroids.cbegin(); it != m_sessionCentroids.cend(); ++it)
        if (SessionSpeakerIDs::isOrdinary(it.key()))
            highest = it.key();  // ascending keys: the last ordinary one is the highest
    return highest ? *highest + 1 : SessionSpeakerIDs::first;
}

namespace SpeakerFeatures {

double cosineDistance(const VoiceFeatureVector& a, const VoiceFeatureVector& b)
{
    double dot = 0, na = 0, nb = 0;
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        dot += double(a[i]) * b[i];
        na += double(a[i]) * a[i];
        nb += double(b[i]) * b[i];
    }
    const double norms = std::sqrt(na) * std::sqrt(nb);
    if (!(norms > 0))
        return 1.0;
    return std::clamp(1.0 - dot / norms, 0.0, 2.0);
}

QMap<qint64, qint64> localSpeakerMergeMap(const QMap<qint64, VoiceFeatureVector>& features,
                                          const QMap<qint64, float>& durations, bool keepLongSpeakersApart,
                                          float threshold)
{
    const QList<qint64> ids = features.keys();  // ascending
    QMap<qint64, qint64> parent;
    QMap<qint64, bool> holdsLongSpeaker;
    const bool guardLong = keepLongSpeakersApart && !durations.isEmpty();
    for (qint64 id : ids) {
        parent.insert(id, id);
        // A speaker missing from the durations counts as short.
        holdsLongSpeaker.insert(id, guardLong && durations.value(id, 0.0f) >= ThemSpeakerRegistry::longSpeechSeconds);
    }
    auto root = [&](qint64 id) {
        while (parent.value(id) != id)
            id = parent.value(id);
        return id;
    };
    for (qsizetype i = 0; i < ids.size(); ++i) {
        for (qsizetype j = i + 1; j < ids.size(); ++j) {
            const VoiceFeatureVector& a = features[ids[i]];
            const VoiceFeatureVector& b = features[ids[j]];
            if (a.isEmpty() || b.isEmpty() || a.size() != b.size())
                continue;
            if (cosineDistance(a, b) > double(threshold))
                continue;
            const qint64 ri = root(ids[i]);
            const qint64 rj = root(ids[j]);
            // Two long speakers stay apart also when a third voice close to both would chain them together.
            if (ri == rj || (holdsLongSpeaker.value(ri) && holdsLongSpeaker.value(rj)))
                continue;
            const qint64 low = std::min(ri, rj);
            const qint64 high = std::max(ri, rj);
            parent.insert(high, low);
            holdsLongSpeaker.insert(low, holdsLongSpeaker.value(low) || holdsLongSpeaker.value(high));
        }
    }
    QMap<qint64, qint64> result;
    for (qint64 id : ids)
        result.insert(id, root(id));
    return result;
}

QMap<qint64, VoiceFeatureVector> mergedVoiceFeatures(const QMap<qint64, VoiceFeatureVector>& features,
                                                     const QMap<qint64, qint64>& mergeMap)
{
    QMap<qint64, VoiceFeatureVector> sums;
    QMap<qint64, int> counts;
    for (auto it = features.cbegin(); it != features.cend(); ++it) {
        if (it->isEmpty())
            continue;
        const qint64 root = mergeMap.value(it.key(), it.key());
        auto sum = sums.find(root);
        if (sum == sums.end() || sum->size() != it->size()) {
            sums.insert(root, *it);
            counts.insert(root, 1);
            continue;
        }
        for (qsizetype i = 0; i < it->size(); ++i)
            (*sum)[i] += (*it)[i];
        counts[root] += 1;
    }
    for (auto it = sums.begin(); it != sums.end(); ++it) {
        const float count = float(std::max(counts.value(it.key()), 1));
        for (float& v : *it)
            v /= count;
    }
    return sums;
}

}  // namespace SpeakerFeatures
}  // namespace vesk
