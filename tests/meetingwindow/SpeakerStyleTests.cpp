#include "meetingwindow/SpeakerStyle.h"
#include "meetingwindow/StatusBanners.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace {
const QColor ownVoice = QColor::fromRgbF(0.35f, 0.62f, 0.98f);
const QColor paletteEntry[] = {QColor::fromRgbF(0.92f, 0.38f, 0.62f), QColor::fromRgbF(0.28f, 0.78f, 0.72f),
                               QColor::fromRgbF(0.95f, 0.62f, 0.28f), QColor::fromRgbF(0.62f, 0.48f, 0.95f)};
using Side = SpeakerStyle::Side;
}  // namespace

TEST(SpeakerStyle, ColourSideAndNumberTable)
{
    const struct {
        QString label;
        std::optional<qint64> number;
        QColor colour;
        Side side;
    } cases[] = {
        {"me", std::nullopt, ownVoice, Side::leading},
        {"You", std::nullopt, ownVoice, Side::leading},
        {"Me 2", 2, ownVoice, Side::leading},
        {"Speaker 5", 5, paletteEntry[0], Side::leading},
        {"Speaker 6", 6, paletteEntry[1], Side::trailing},
        {"Speaker 12", 12, paletteEntry[3], Side::trailing},
        {"Speaker 3", 3, paletteEntry[2], Side::leading},
        {"Them", std::nullopt, paletteEntry[0], Side::trailing},
        {QStringLiteral("\u2026"), std::nullopt, SpeakerStyle::secondaryColor(), Side::trailing},
        {"Room 0", 0, paletteEntry[0], Side::trailing},
        {"R2D2", 22, paletteEntry[1], Side::trailing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label.toStdString());
        EXPECT_EQ(SpeakerStyle::speakerNumber(c.label), c.number);
        EXPECT_EQ(SpeakerStyle::speakerColor(c.label), c.colour);
        EXPECT_EQ(SpeakerStyle::speakerAlignment(c.label), c.side);
    }
    // Too many digits to read as a number: none.
    EXPECT_EQ(SpeakerStyle::speakerNumber("Speaker 99999999999999999999"), std::nullopt);
}

TEST(StatusBanners, BannersPerStateTable)
{
    using K = StatusBanner::Kind;
    const QString suffix = StatusBanners::processingSuffix;
    const struct {
        const char* name;
        StatusBannerInput input;
        QList<StatusBanner> banners;
    } cases[] = {
        {"nothing", {}, {}},
        {"processing with a message", {true, false, false, QString("Finishing transcript…"), {}, 0},
         {{K::processing, "Finishing transcript…" + suffix, true}}},
        {"processing under controls that already offer Cancel",
         {true, false, false, QString("Finishing transcript…"), {}, 0, true},
         {{K::processing, "Finishing transcript…" + suffix, false}}},
        {"recovering with an empty message shows the sentence alone", {false, true, false, QString(""), {}, 0},
         {{K::processing, suffix.trimmed(), true}}},
        {"a message while idle is information", {false, false, false, QString("Saved."), {}, 0},
         {{K::info, "Saved."}}},
        {"an empty message while idle shows nothing", {false, false, false, QString(""), {}, 0}, {}},
        {"system audio notice", {false, false, true, {}, QString("No system audio."), 0},
         {{K::systemAudio, "No system audio."}}},
        {"backlog of exactly 20 s shows nothing", {false, false, true, {}, {}, 20}, {}},
        {"backlog of 20.5 s", {false, false, true, {}, {}, 20.5}, {{K::backlog, StatusBanners::backlogText(20.5)}}},
        {"backlog while not recording shows nothing", {true, false, false, {}, {}, 600}, {}},
        {"the history's copy behind", {false, false, false, {}, {}, 0, false, true},
         {{K::historyBehind, "Recent meetings could not save this transcript: the disk refused it. The meeting's "
                             "files on this computer keep it."}}},
        {"a rename no file took, the history's copy behind too: the line says the name is not saved",
         {false, false, false, {}, {}, 0, false, true, std::nullopt, true},
         {{K::historyBehind, "The new name is not saved: the disk refused it, and no file of this meeting on this "
                             "computer keeps it. It stays on screen while the meeting is open and is saved again at "
                             "your next change and when you leave."}}},
        {"a meeting recognised as English against its language", {false, false, false, {}, {}, 0, false, false,
                                                                  QString("Recognised as English.")},
         {{K::language, "Recognised as English."}}},
        {"all at once in order",
         {true, false, true, QString("Working."), QString("Muted."), 90, false, true, QString("English.")},
         {{K::processing, "Working." + suffix, true}, {K::systemAudio, "Muted."},
          {K::historyBehind, StatusBanners::historyBehindText}, {K::language, "English."},
          {K::backlog, StatusBanners::backlogText(90)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StatusBanners::banners(c.input), c.banners);
    }
}

TEST(StatusBanners, BacklogMinutes)
{
    const struct {
        double seconds;
        int minutes;
    } cases[] = {{20.5, 1}, {119, 1}, {179, 2}, {600, 10}};
    for (const auto& c : cases) {
        EXPECT_EQ(StatusBanners::backlogText(c.seconds),
                  QStringLiteral("Transcription is about %1 min behind. Keep the app open until it catches up after "
                                 "you stop \u2014 audio is saved locally.")
                      .arg(c.minutes));
    }
}
