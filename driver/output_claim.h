#pragma once
// Before the output file is opened: it must be none of the files the scene read, and no other run
// may be writing it. Both are checked before a byte of it changes.

struct Run_State;

// Refuses, naming both files, an output file (each raw plane) that is the same file as one the
// scene read or an option file the run read, through any link; then locks the output files for the rest of the run (creating
// them empty unless resuming), refusing them when another run holds them. Ends the run with the
// message and status 1, the outputs shut down.
void Claim_Output_Files(Run_State& run, bool resume);
