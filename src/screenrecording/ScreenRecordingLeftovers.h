#pragma once

namespace vesk {

class MediaFileProbe;

// What a kill during the import of a take leaves in the drafts folder: a half-copied "<id>.mp4.part", or a whole
// copy the index does not list yet. Either can be a whole recording that nothing else would ever remove.
namespace ScreenRecordingLeftovers {

// Removes the half copies; lists an unlisted take of the form the program names its takes when it opens as a
// video, as a failed stop keeps its take, and removes it (with its clicks file) when it does not. Links are left
// alone.
void recover(const MediaFileProbe& probe);

}  // namespace ScreenRecordingLeftovers
}  // namespace vesk
