#pragma once

#include <QString>
#include <QUrl>

class QWidget;

namespace vesk {

class ScreenRecordingSession;

// The page's small states: a spinning wait, the request for what this desktop lacks to record, the upload's
// progress and its result.
namespace ScreenRecordingStatusCards {

// A busy indicator with its text ("Preparing…", "Transcribing audio…").
QWidget* waiting(const QString& text, QWidget* parent);
// The session's sentence and what to do about it on this desktop (there is no settings pane to open).
QWidget* permissionRequest(const QString& message, QWidget* parent);
// "Uploading to Vesk…", a bar and the whole percent; `setUploadFraction` moves them.
QWidget* uploadProgress(double fraction, QWidget* parent);
void setUploadFraction(QWidget* card, double fraction);
// "Uploaded", the link, "Copy link", "Open" and "Record another".
QWidget* uploadResult(ScreenRecordingSession& session, const QUrl& watchURL, QWidget* parent);

}  // namespace ScreenRecordingStatusCards

}  // namespace vesk
