#pragma once
// The statistics printed at the end of a run.

struct Run_State;

// Rays, pixels, the intersection tests of every kind that was tested, the texture and light
// counters that are not zero, and the time, when it took a second or more.
void Report_Statistics(const Run_State& run);
