#pragma once
// A process other than 0 of a render under mpirun: it reads the options and the scene as process
// 0 does, silently, says it is ready, and traces the bands process 0 hands it on its pool of
// threads until it is told to end.

#include <cstdint>
#include <memory>

#include "driver/scene_digest.h"

struct Frame;
struct Noise_Tables;
class Line_Pool;

// What such a process needs of the run: the options and the scene read as process 0 reads them,
// with the file, the screen, the keys, the end prompt and resuming left off.
class Worker_Scene {
  public:
    virtual ~Worker_Scene() = default;
    // Reads the options and the scene; raises what reading them raised.
    virtual void Prepare() = 0;
    // Once prepared: the scene, the noise tables, and the threads to trace with.
    virtual Frame& Scene() = 0;
    // Process 0's start order gives the picture's size, which is a resumed file's and may not be
    // the options': what was made for the size (the camera's part of the acceleration, which the
    // counts of tests depend on) is made again for another.
    virtual void Set_Picture_Size(int16_t width, int16_t height) = 0;
    virtual const Noise_Tables& Noise() const = 0;
    virtual int Threads() const = 0;
    // What process 0 compares with its own before the render starts.
    virtual Scene_Digest Digest() const = 0;
    // The pool of those threads when it was started while the scene was read (once), else null.
    virtual std::unique_ptr<Line_Pool> Started_Threads() = 0;
};

// The whole silent run of such a process, from the options to the last band: the exit status
// process 0 ended with.
int Work_For_Process_Zero(Worker_Scene& scene);
