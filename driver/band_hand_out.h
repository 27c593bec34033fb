#pragma once
// The lines of a render under mpirun, handed out in bands, next lines first, to whichever process
// (or process 0's own threads) wants them. A process says how many lines it wants to have been
// given (Band_Pace, below, works that out from how fast its lines come and how long a band takes
// to reach it), so that its threads never wait for a band, however far away process 0 is; no band
// reaches a window or more past the line the render loop waits for, so the lines waiting to be
// taken fit in process 0's memory; towards the end the bands shrink, so that the last ones end
// together.

#include <cstddef>

class Band_Hand_Out {
  public:
    // Lines first to end - 1, for that many processes; the window is the most lines handed out
    // past the line the render loop waits for.
    Band_Hand_Out(int first, int end, int processes, int window);

    // The window for lines that take that many bytes each while they wait to be taken, out of
    // that many lines to trace: as many as fit in 64 MB, at least 64, at most the lines there are.
    static int Window_For(size_t line_bytes, int lines);

    // The next band, first to end - 1, of at most that many lines (at least one), and at most
    // the half of a process's share of the lines left; false when every line is out, or the next
    // lies a window past the line waited for.
    bool Next_Band(int lines, int& first, int& end);
    // The render loop waits for line y now.
    void Taken(int y) { taken_ = y; }
    // The first line not handed out.
    int Next() const { return next_; }
    bool All_Out() const { return next_ >= end_; }

  private:
    const int end_, processes_, window_;
    int next_;
    int taken_;
};

// What a process other than 0 knows of its own pace, to say how many lines it wants given: the
// time between two lines it takes while its threads all have lines (the time of a line on one
// thread, shared among them), and the time from asking for more lines to the band that brings
// them. Times are in seconds of any clock that only goes forward.
class Band_Pace {
  public:
    explicit Band_Pace(int threads) : threads_(threads > 0 ? threads : 1) {}
    // What a process of that many threads wants before it knows its pace (process 0 gives it
    // that many lines with the order to start).
    static int First_Lines_Wanted(int threads);
    // A line was taken at that time, with that many lines given and not taken before it (itself
    // counted). Only the time after a line taken while every thread had lines counts.
    void Line_Taken(double now, int waiting);
    // At that time the process had asked for that many lines in all, and been given that many:
    // when it asked for more than given, the time until they are given is timed (unless an
    // earlier ask is being timed).
    void Asked(double now, int asked, int given);
    // At that time the lines given came to that many in all.
    void Given(double now, int given);
    // Lines to keep given and not yet taken: enough for two round trips of a band and 2 ms more;
    // at least two a thread, and four a thread until both times are known.
    int Lines_Wanted() const;

  private:
    const int threads_;
    double line_seconds_ = 0;  // between two lines taken (a running mean)
    int line_samples_ = 0;
    double round_trip_seconds_ = 0;  // from asking to the band (a running mean)
    double last_taken_ = -1;         // when the last line was taken, if all threads had lines
    double asked_ = -1;              // when the ask being timed was made, if one is
    int awaited_ = 0;                // the lines given in all that answer it
};
