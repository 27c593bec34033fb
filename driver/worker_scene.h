#pragma once
// The run of a process that only traces bands for process 0 under mpirun.

#include <memory>

class Display;
class Keyboard;
class Worker_Scene;

// The options of the command line and the scene, read as process 0 reads them (Read_Options,
// Prepare_Run) with the file, the screen, the keys, the end prompt and resuming left off.
std::unique_ptr<Worker_Scene> Scene_For_Worker(int argc, char** argv, Display& screen,
                                               Keyboard& keys);
