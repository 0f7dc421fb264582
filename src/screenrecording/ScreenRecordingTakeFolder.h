#pragma once

#include <QString>

namespace vesk::ScreenRecordingTakeFolder {

// The folder a take is written to while it is recorded: in the user's cache, readable by the user alone (the
// shared temporary folder would let other users read the take, or place a file where it is to be written).
// Created when missing and set to 0700 every time; throws Error when that fails.
QString ensure();

}  // namespace vesk::ScreenRecordingTakeFolder
