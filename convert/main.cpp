// dat2hlv: a filter from standard input to standard output. Its only arguments are --help and
// --version; any other is ignored.

#include "convert/convert.h"

#include <cstdio>
#include <cstring>

#ifndef DAT2HLV_VERSION
#define DAT2HLV_VERSION "unknown"
#endif

namespace {

constexpr const char* HELP =
    "Usage: dat2hlv < scene.dat > scene.hlv\n"
    "Rewrites a halvo scene read on standard input in the block language of version 1.0 on\n"
    "standard output; the banner and the messages go to the error stream. Light sources are\n"
    "counted, to be converted by hand.\n";

// The text on standard output: status 0, or 1 when it could not be written.
int Answer(const char* text) {
    if (std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0) return 0;
    std::fputs("Error writing standard output\n", stderr);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) return Answer(HELP);
        if (std::strcmp(argv[i], "--version") == 0) return Answer("dat2hlv " DAT2HLV_VERSION "\n");
    }
    return Convert_Scene(stdin, stdout, stderr) ? 0 : 1;
}
