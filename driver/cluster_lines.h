#pragma once
// Process 0's source of the lines of a render traced by every process: bands are handed out as
// they are wanted (driver/band_hand_out.h), to the other processes through MPI and to process 0's
// own pool of threads, and the render loop takes the lines in order from whichever traced them. A
// process that stopped ends the run with a resumable file. Only the files of a build with MPI
// include this.

#include <memory>

#include "base/render_settings.h"
#include "driver/line_pool.h"

struct Frame;
struct Noise_Tables;
struct Output_Handle;
class Cluster_Link;

// The lines first to end - 1 of the frame's picture (whose first line is start_line), traced by
// the other processes of the link and by this process's pool (started, not begun; of threads
// threads, with contexts of the settings; encoding its lines with the handle when the link's
// lines go encoded).
std::unique_ptr<Line_Source> Cluster_Line_Source(Cluster_Link& link,
                                                 std::unique_ptr<Line_Pool> pool,
                                                 const Frame& frame, const Noise_Tables& noise,
                                                 const Render_Settings& settings, int threads,
                                                 int start_line, int first, int end,
                                                 const Output_Handle* encoding);
