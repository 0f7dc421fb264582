#pragma once

namespace vesk {

// One click of a take: milliseconds of recorded time since the take began (paused stretches are not counted, so
// the time matches the video), and the place on the recorded display from 0 to 1, x from the left edge and y from
// the top edge, the way the video's rows run.
struct ScreenRecordingClickEvent {
    double tMs = 0.0;
    double x = 0.0;
    double y = 0.0;
    bool operator==(const ScreenRecordingClickEvent&) const = default;
};

}  // namespace vesk
