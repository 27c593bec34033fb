#pragma once
// Builds the frame's acceleration structure (accel/acceleration.h) once the scene and the camera
// are final: the flat copies of plain spheres and planes, the boxes of every other top-level
// entry from its kinds' rows, and the hierarchy over them.

struct Frame;

// Builds the structure into the frame's arena and sets frame.Query to the search through it; a
// frame without objects, or a failed allocation, leaves it null (every object is then tested for
// every ray). The hierarchy and the light cubes are built on up to threads threads, into the same
// structure whatever their number.
void Prepare_Acceleration(Frame& frame, int threads = 1);
