#pragma once
// For tests only: a render that waits at a given line, so that a test's kill or key always lands
// in the middle of the render, however fast the machine. Nothing here runs unless the
// environment names the line; no user needs it and the documentation does not offer it.

#include <functional>
#include <string>

class Keyboard;

// HALVO_TEST_HOLD=LINE:PATH asks the render loop to hold at the start of line LINE.
struct Test_Hold {
    int Line = -1;  // -1: no hold
    std::string Path;
};

// The hold the environment asks for, or none (a malformed value asks for none).
Test_Hold Read_Test_Hold();
// Creates the hold's file, then waits until the file is removed or, when keys is given, until a
// key is waiting (the key is left for the render loop to read); also until stop_asked, when
// given, says the run is being stopped from outside (so that a test can kill a process of the
// run while the render holds, and the render ends as it would have mid-line).
void Hold_Here(const Test_Hold& hold, Keyboard* keys,
               const std::function<bool()>& stop_asked = nullptr);
