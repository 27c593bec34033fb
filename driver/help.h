#pragma once
// The two long options of the command line, --help and --version: answered on standard output
// before anything else is read, not even the defaults file.

#include <string>

// Every option with a line each, the sources of options, the files and an example.
std::string Help_Text();
// The name, the version and the libraries of the build (SDL2, MPI, libpng, zlib).
std::string Version_Text();
// When an argument is exactly "--help" or "--version", prints the first such one's text on
// standard output and returns the exit status the run then ends with: 0, or 1 when standard
// output did not take the text ("Error writing standard output" on the error stream). -1 when
// there is no such argument.
int Answer_Long_Option(int argc, char** argv);
