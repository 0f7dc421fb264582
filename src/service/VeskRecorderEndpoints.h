#pragma once

#include <QString>

// Paths of the web service's endpoints, relative to the API base URL. Identifiers that enter a path or a query
// are percent-encoded here, so an identifier from the service can never change which endpoint is addressed.
namespace vesk::VeskRecorderEndpoints {

inline constexpr auto usage = "/api/recorder/usage";
inline constexpr auto calendarEvent = "/api/recorder/calendar-event";
inline constexpr auto workspaces = "/api/recorder/workspaces";
inline constexpr auto tasks = "/api/recorder/tasks";
inline constexpr auto sync = "/api/recorder/sync";
inline constexpr auto notes = "/api/recorder/notes";
inline constexpr auto today = "/api/recorder/today";
inline constexpr auto dictation = "/api/recorder/dictation";
inline constexpr auto activity = "/api/recorder/activity";
inline constexpr auto videosCreateUpload = "/api/recorder/videos/create-upload";

// How many recent notes the notes list asks for.
inline constexpr int recentNotesLimit = 20;

QString clients(const QString& workspaceId);
// The recent notes; the workspace is added only when one is chosen (non-empty).
QString recentNotes(const QString& workspaceId);
QString videoAccess(const QString& workspaceId);
QString videoMaster(const QString& videoId);
QString videoComplete(const QString& videoId);

}  // namespace vesk::VeskRecorderEndpoints
