#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

namespace vesk {

// What a look at the kept audio needs of a meeting's checkpoint: whose it is, when the meeting started, and whether
// its audio awaits its language. Read from the file's bytes by a scan that steps over every other value (the lines
// above all) without decoding it, so the look costs little however long the kept meetings are.
//
// The file is outside input: the scan walks it once, without recursion, and refuses what the checkpoint's full
// read (`TranscriptCheckpoint::fromJson` over `QJsonDocument`) refuses for these fields: a document that is not one
// JSON object, a nesting deeper than that reader takes, a value cut short, an identifier that is not a string, a
// start that is not a storable date. A repeated key counts by its last value, as there. The full read may still
// refuse a checkpoint this accepts (a damaged line, a mistyped field it does not look at): whatever acts on the
// files reads the checkpoint in full first.
struct CheckpointSummary {
    QString meetingID;
    QDateTime startedAt;
    bool audioAwaitsLanguage = false;

    static std::optional<CheckpointSummary> fromBytes(const QByteArray& bytes);
};

}  // namespace vesk
