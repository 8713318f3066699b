// The picture program's wall clock: a script in place of the system's clock,
// put in at link time, so that every run draws the same frames.
#pragma once

#include <cstdint>

// The second the script starts at, and how far every reading moves it on.
inline constexpr int32_t SCRIPT_START_SEC = 1700000000;
inline constexpr int32_t SCRIPT_STEP_MS = 10;

// How many times the clock has been read so far.
int64_t scriptedReadings();
