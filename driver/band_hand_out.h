#pragma once
// The lines of a render under mpirun, handed out in bands, next lines first, to whichever process
// (or process 0's own threads) asks. A band is enough lines for the asker's threads, fewer towards
// the end so that the last bands end together, and no band starts a window or more past the line
// the render loop waits for, so the lines waiting to be taken stay few.

class Band_Hand_Out {
  public:
    // Lines first to end - 1, for that many processes; the window is the most lines handed out
    // past the line the render loop waits for.
    Band_Hand_Out(int first, int end, int processes, int window);

    // The window for processes tracing with at most that many threads each: eight lines a
    // thread of every process, and at least 64.
    static int Window_For(int processes, int most_threads);

    // The next band, first to end - 1, for an asker tracing with that many threads; false when
    // every line is out, or the next starts a window past the line waited for.
    bool Next_Band(int threads, int& first, int& end);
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
