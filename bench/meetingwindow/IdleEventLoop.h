#pragma once

namespace vesk::bench {

// Runs the event loop until it is idle (a few turns in a row find nothing to do) and returns its longest turn, in
// milliseconds: what a step leaves queued counts against the step, as a user waits for it.
double longestTurnUntilIdle();

}  // namespace vesk::bench
