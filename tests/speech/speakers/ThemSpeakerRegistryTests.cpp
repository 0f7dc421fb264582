// The session speaker registry: thresholds as tables of distances just inside and just outside each limit,
// numbering across windows, names and labels.
#include "speech/speakers/ThemSpeakerRegistry.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vesk;

namespace {

constexpr int kDimension = 24;

VoiceFeatureVector axis(int i)
{
    VoiceFeatureVector v(kDimension, 0.0f);
    v[i] = 1.0f;
    return v;
}

// A unit vector at cosine distance `distance` from axis(from), turned towards axis(towards).
VoiceFeatureVector atDistance(int from, int towards, double distance)
{
    const double c = 1.0 - distance;
    VoiceFeatureVector v(kDimension, 0.0f);
    v[from] = static_cast<float>(c);
    v[towards] = static_cast<float>(std::sqrt(std::max(0.0, 1.0 - c * c)));
    return v;
}

struct Window {
    QMap<qint64, VoiceFeatureVector> features;
    QList<qint64> order;
    QMap<qint64, float> durations;
};

QMap<qint64, qint64> assign(ThemSpeakerRegistry& registry, const Window& w)
{
    return registry.assignSessionSpeakers(w.features, w.order, w.durations);
}

}  // namespace

TEST(ThemSpeakerRegistry, BothStreamsStartAtOne)
{
    ThemSpeakerRegistry me(ThemSpeakerRegistry::meLabel);
    EXPECT_EQ(assign(me, {{{0, axis(0)}}, {0}, {}}), (QMap<qint64, qint64>{{0, 1}}));
    EXPECT_EQ(me.label(1, 0), "Me");
    EXPECT_FALSE(me.hasMultipleSpeakers());
    EXPECT_EQ(assign(me, {{{0, axis(5)}}, {0}, {}}), (QMap<qint64, qint64>{{0, 2}}));
    EXPECT_EQ(me.label(2, 0), "Speaker 1");
    EXPECT_TRUE(me.hasMultipleSpeakers());
    EXPECT_EQ(me.numberedSpeakerCount(), 1);

    ThemSpeakerRegistry them(ThemSpeakerRegistry::themLabel);
    EXPECT_EQ(assign(them, {{{4, axis(0)}}, {4}, {}}), (QMap<qint64, qint64>{{4, 1}}));
    EXPECT_EQ(them.label(1, 0), "Them");
    EXPECT_EQ(assign(them, {{{0, axis(0)}, {1, axis(7)}}, {0, 1}, {}}), (QMap<qint64, qint64>{{0, 1}, {1, 2}}));
    EXPECT_EQ(them.label(1, 0), "Speaker 1");
    EXPECT_EQ(them.label(2, 0), "Speaker 2");
    // Without a shared numbering the caller's offset (the microphone's numbered speakers) shifts the numbers.
    EXPECT_EQ(them.label(1, 1), "Speaker 2");
    EXPECT_EQ(them.label(2, 1), "Speaker 3");
}

TEST(ThemSpeakerRegistry, LocalSpeakersMergeWithinTheStreamsThreshold)
{
    struct Case {
        QString stream;
        double distance;
        bool merged;
    };
    const QList<Case> cases = {
        {"Them", 0.07, true}, {"Them", 0.0799, true}, {"Them", 0.0801, false}, {"Them", 0.10, false},
        {"Me", 0.07, true},   {"Me", 0.10, true},     {"Me", 0.1499, true},    {"Me", 0.1501, false},
    };
    for (const Case& c : cases) {
        ThemSpeakerRegistry registry(c.stream);
        const QMap<qint64, qint64> map = assign(registry, {{{0, axis(0)}, {1, atDistance(0, 1, c.distance)}}, {0, 1}, {}});
        EXPECT_EQ(map.value(0) == map.value(1), c.merged) << c.stream.toStdString() << " at " << c.distance;
        EXPECT_EQ(registry.hasMultipleSpeakers(), !c.merged);
    }
}

TEST(ThemSpeakerRegistry, TwoLongRemoteSpeakersAreNeverMerged)
{
    struct Case {
        QMap<qint64, float> durations;
        bool merged;
    };
    const QList<Case> cases = {
        {{{0, 3.0f}, {1, 3.0f}}, false},
        {{{0, 3.0f}, {1, 2.9f}}, true},
        {{{0, 3.0f}}, true},  // a speaker missing from the durations counts as short
        {{}, true},           // no durations at all: the rule does not apply
    };
    for (const Case& c : cases) {
        ThemSpeakerRegistry registry(ThemSpeakerRegistry::themLabel);
        const QMap<qint64, qint64> map = assign(registry, {{{0, axis(0)}, {1, axis(0)}}, {0, 1}, c.durations});
        EXPECT_EQ(map.value(0) == map.value(1), c.merged) << c.durations.size();
    }
    // The microphone merges them anyway.
    ThemSpeakerRegistry me(ThemSpeakerRegistry::meLabel);
    const QMap<qint64, qint64> map = assign(me, {{{0, axis(0)}, {1, axis(0)}}, {0, 1}, {{0, 5.0f}, {1, 5.0f}}});
    EXPECT_EQ(map.value(0), map.value(1));
}

TEST(ThemSpeakerRegistry, AShortThirdVoiceDoesNotChainTwoLongSpeakersTogether)
{
    // 0 and 2 are long and too far apart to merge (0.12); 1 is short and halfway between them, close to both.
    const double half = 1.0 - std::cos(std::acos(1.0 - 0.12) / 2);  // half the angle of 0.12
    ThemSpeakerRegistry registry(ThemSpeakerRegistry::themLabel);
    const Window w{{{0, axis(0)}, {1, atDistance(0, 1, half)}, {2, atDistance(0, 1, 0.12)}}, {0, 1, 2},
                   {{0, 10.0f}, {1, 0.5f}, {2, 10.0f}}};
    const QMap<qint64, qint64> map = assign(registry, w);
    EXPECT_NE(map.value(0), map.value(2));
    EXPECT_EQ(map.value(1), map.value(0));  // the short voice joins the first long one it is close to
}

TEST(ThemSpeakerRegistry, WindowSpeakersJoinACentroidUpToItsMatchDistance)
{
    struct Case {
        double distance;
        bool joins;
    };
    for (const Case& c : {Case{0.2799, true}, Case{0.28, true}, Case{0.2801, false}, Case{0.29, false}}) {
        ThemSpeakerRegistry registry(ThemSpeakerRegistry::themLabel);
        assign(registry, {{{0, axis(0)}}, {0}, {}});
        const QMap<qint64, qint64> map = assign(registry, {{{0, atDistance(0, 1, c.distance)}}, {0}, {}});
        EXPECT_EQ(map.value(0) == 1, c.joins) << c.distance;
    }
}

TEST(ThemSpeakerRegistry, CentroidsMoveAQuarterTowardsEachNewWindow)
{
    ThemSpeakerRegistry registry(ThemSpeakerRegistry::themLabel);
    assign(registry, {{{0, axis(0)}}, {0}, {}});
    assign(registry, {{{0, atDistance(0, 1, 0.1)}}, {0}, {}});
    const VoiceFeatureVector seen = atDistance(0, 1, 0.1);
    const VoiceFeatureVector centroid = registry.sessionCentroids().value(1);
    EXPECT_FLOAT_EQ(centroid[0], 0.75f * 1.0f + 0.25f * seen[0]);
    EXPECT_FLOAT_EQ(centroid[1], 0.25f * seen[1]);
}

TEST(ThemSpeakerRegistry, TwoSpeakersOfAWindowNeverShareASessionSpeaker)
{
    ThemSpeakerRegistry registry(ThemSpeakerRegistry::themLabel);
    assign(registry, {{{0, axis(0)}, {1, axis(9)}}, {0, 1}, {}});
    // Both new speakers are close to session speaker 1; the second (by first speech) takes the next nearest
    // centroid within reach, which here is none: it gets a new id. Durations keep them from merging locally.
    const Window w{{{0, atDistance(0, 1, 0.05)}, {1, atDistance(0, 2, 0.02)}}, {1, 0}, {{0, 4.0f}, {1, 4.0f}}};
    const QMap<qint64, qint64> map = assign(registry, w);
    EXPECT_EQ(map.value(1), 1);
    EXPECT_EQ(map.value(0), 3);
}

TEST(ThemSpeakerRegistry, IdsStayStableAcrossWindows)
{
    ThemSpeakerRegistry registry(ThemSpeakerRegistry::themLabel);
    const VoiceFeatureVector alice = axis(0), bob = axis(1), carol = axis(2);
    EXPECT_EQ(assign(registry, {{{0, alice}, {1, bob}}, {0, 1}, {}}), (QMap<qint64, qint64>{{0, 1}, {1, 2}}));
    // Local numbers are fresh in every window: here Bob is 0 and Alice 1.
    EXPECT_EQ(assign(registry, {{{0, bob}, {1, alice}}, {0, 1}, {}}), (QMap<qint64, qint64>{{0, 2}, {1, 1}}));
    EXPECT_EQ(assign(registry, {{{3, carol}, {7, alice}}, {3, 7}, {}}), (QMap<qint64, qint64>{{3, 3}, {7, 1}}));
    EXPECT_EQ(registry.numberedSpeakerCount(), 2);
}

TEST(ThemSpeakerRegistry, ABriefVoiceWithoutFeaturesAddsNoSpeaker)
{
    // Every window: four seconds of one voice (features) and a short backchannel of another (no features).
    ThemSpeakerRegistry registry(ThemSpeakerRegistry::themLabel);
    for (int window = 0; window < 3; ++window) {
        const QMap<qint64, qint64> map = assign(registry, {{{0, axis(0)}}, {0, 1}, {{0, 4.0f}, {1, 0.3f}}});
        EXPECT_EQ(map, (QMap<qint64, qint64>{{0, 1}, {1, 1}})) << window;
    }
    EXPECT_FALSE(registry.hasMultipleSpeakers());
    EXPECT_EQ(registry.sessionCentroids().keys(), QList<qint64>{1});
    EXPECT_EQ(registry.label(1, 0), "Them");

    // Once several speakers are known, such speech is unattributed rather than a new speaker.
    assign(registry, {{{0, axis(0)}, {1, axis(5)}}, {0, 1}, {}});
    const QMap<qint64, qint64> map = assign(registry, {{{0, axis(5)}}, {0, 1}, {}});
    EXPECT_EQ(map.value(0), 2);
    EXPECT_EQ(map.value(1), SessionSpeakerIDs::unattributed);
    EXPECT_EQ(registry.numberedSpeakerCount(), 1);
}

TEST(ThemSpeakerRegistry, FallbackIsOneUntilSeveralSpeakersAreKnown)
{
    ThemSpeakerRegistry registry(ThemSpeakerRegistry::themLabel);
    EXPECT_EQ(registry.fallbackSpeakerID(), 1);
    EXPECT_TRUE(registry.sessionCentroids().isEmpty());
    assign(registry, {{{0, axis(0)}, {1, axis(3)}}, {0, 1}, {}});
    EXPECT_EQ(registry.fallbackSpeakerID(), SessionSpeakerIDs::unattributed);
    EXPECT_EQ(registry.fallbackSpeakerID(), SessionSpeakerIDs::unattributed);
    EXPECT_EQ(registry.sessionCentroids().keys(), (QList<qint64>{1, 2, SessionSpeakerIDs::unattributed}));
    EXPECT_EQ(registry.label(SessionSpeakerIDs::unattributed, 0), "Them");
}

TEST(ThemSpeakerRegistry, ReRegisteringCountsOnlyOrdinaryIds)
{
    struct Segment {
        std::optional<int> themSpeakerIndex;
        std::optional<int> meSpeakerIndex;
    };
    ThemSpeakerRegistry registry(ThemSpeakerRegistry::themLabel);
    assign(registry, {{{0, axis(0)}}, {0}, {}});
    registry.registerThemSpeakerIDs(QList<Segment>{{1, {}}, {9001, {}}, {{}, 4}});
    EXPECT_FALSE(registry.hasMultipleSpeakers());
    EXPECT_EQ(registry.sessionCentroids().value(1), axis(0));  // existing centroids are untouched
    registry.registerThemSpeakerIDs(QList<Segment>{{1, {}}, {3, {}}});
    EXPECT_TRUE(registry.hasMultipleSpeakers());
    EXPECT_TRUE(registry.sessionCentroids().value(3).isEmpty());

    ThemSpeakerRegistry me(ThemSpeakerRegistry::meLabel);
    me.registerMeSpeakerIDs(QList<Segment>{{5, 1}, {6, 2}});
    EXPECT_EQ(me.sessionCentroids().keys(), (QList<qint64>{1, 2}));
    EXPECT_TRUE(me.hasMultipleSpeakers());
}

TEST(ThemSpeakerRegistry, NamesAndClientLinks)
{
    ThemSpeakerRegistry registry(ThemSpeakerRegistry::themLabel);
    registry.setCustomName(2, "  Ada \n");
    EXPECT_EQ(registry.label(2, 0), "Ada");
    registry.linkClient(3, "client-7", " Acme ");
    EXPECT_EQ(registry.customNames().value(3), "Acme");
    EXPECT_EQ(registry.linkedClientIDs().value(3), "client-7");
    registry.linkClient(4, "client-8", "   ");
    EXPECT_FALSE(registry.customNames().contains(4));
    registry.unlinkClient(3);
    EXPECT_EQ(registry.customNames().value(3), "Acme");
    EXPECT_FALSE(registry.linkedClientIDs().contains(3));
    registry.linkClient(3, "client-7", "Acme");
    registry.setCustomName(3, " \t ");
    EXPECT_FALSE(registry.customNames().contains(3));
    EXPECT_FALSE(registry.linkedClientIDs().contains(3));
    registry.setCustomName(9001, "Nobody");
    EXPECT_FALSE(registry.customNames().contains(9001));
}

TEST(ThemSpeakerRegistry, DecodingANameMapKeepsOnlyWellFormedEntries)
{
    ThemSpeakerRegistry registry(ThemSpeakerRegistry::themLabel);
    registry.setCustomName(8, "Old");
    registry.decodeNameMap({{"2", " Ada "}, {"+3", "Bo"}, {"-1", "Cy\n"}, {"x", "Dee"}, {"", "Eve"}, {"4", "   "},
                            {" 5", "Fay"}, {"99999999999999999999", "Gus"}, {"9001", "Hal"}});
    EXPECT_EQ(registry.customNames(), (QMap<qint64, QString>{{2, "Ada"}, {3, "Bo"}, {-1, "Cy"}, {9001, "Hal"}}));
    // A special id shows the stream's own label whatever name is stored for it.
    EXPECT_EQ(registry.label(9001, 0), "Them");
}

TEST(ThemSpeakerRegistry, ResetForgetsEverything)
{
    ThemSpeakerRegistry registry(ThemSpeakerRegistry::themLabel);
    assign(registry, {{{0, axis(0)}, {1, axis(3)}}, {0, 1}, {}});
    registry.linkClient(1, "c", "Ann");
    registry.reset();
    EXPECT_TRUE(registry.sessionCentroids().isEmpty());
    EXPECT_TRUE(registry.customNames().isEmpty());
    EXPECT_TRUE(registry.linkedClientIDs().isEmpty());
    EXPECT_FALSE(registry.hasMultipleSpeakers());
    EXPECT_EQ(assign(registry, {{{0, axis(3)}}, {0}, {}}), (QMap<qint64, qint64>{{0, 1}}));
}

TEST(ThemSpeakerRegistry, SharedNumberingKeepsEveryShownNumberWithItsSpeaker)
{
    auto numbering = std::make_shared<SpeakerNumbering>();
    ThemSpeakerRegistry me(ThemSpeakerRegistry::meLabel, numbering);
    ThemSpeakerRegistry them(ThemSpeakerRegistry::themLabel, numbering);
    assign(them, {{{0, axis(0)}, {1, axis(1)}}, {0, 1}, {}});
    const qint64 offset = me.numberedSpeakerCount();
    EXPECT_EQ(them.label(1, offset), "Speaker 1");
    EXPECT_EQ(them.label(2, offset), "Speaker 2");
    // The microphone picks up a second voice: it takes the next free number, and the remote speakers keep theirs.
    assign(me, {{{0, axis(4)}}, {0}, {}});
    assign(me, {{{0, axis(9)}}, {0}, {}});
    EXPECT_EQ(me.label(1, 0), "Me");
    EXPECT_EQ(me.label(2, 0), "Speaker 3");
    EXPECT_EQ(them.label(1, me.numberedSpeakerCount()), "Speaker 1");
    EXPECT_EQ(them.label(2, me.numberedSpeakerCount()), "Speaker 2");
    // A reset of one stream frees only its numbers.
    them.reset();
    EXPECT_EQ(me.label(2, 0), "Speaker 3");
    assign(them, {{{0, axis(0)}, {1, axis(1)}}, {0, 1}, {}});
    EXPECT_EQ(them.label(2, 0), "Speaker 1");
    EXPECT_EQ(them.label(1, 0), "Speaker 2");
}

TEST(SpeakerFeatures, MergedVoiceFeaturesAreUnweightedMeansPerGroup)
{
    const QMap<qint64, VoiceFeatureVector> features = {{1, {1, 0}}, {2, {0, 1}}, {3, {4, 4}}, {4, {}}};
    const QMap<qint64, qint64> map = {{1, 1}, {2, 1}, {3, 3}, {4, 1}};
    EXPECT_EQ(SpeakerFeatures::mergedVoiceFeatures(features, map),
              (QMap<qint64, VoiceFeatureVector>{{1, {0.5f, 0.5f}}, {3, {4, 4}}}));
}
