/*
 * Builds the help and version texts and answers the command line arguments that ask for them.
 * Answer_Long_Option scans the arguments, gets the text from Help_Text or Version_Text, writes it
 * to standard output and turns the outcome into an exit status. The help is one fixed literal,
 * while the version text is put together by the preprocessor from macros the build may define. No
 * state is kept between calls.
 */
#include "driver/help.h"

#include <cstdio>
#include <cstring>

// The build names its version and libraries (CMake, driver/CMakeLists.txt).
#ifndef HALVO_VERSION
#define HALVO_VERSION "unknown"
#endif
#ifndef HALVO_PNG_VERSION
// Whatever the build defines here must be a quoted string literal, as this fallback is, because
// Version_Text joins it to its neighbours by placing literals side by side.
#define HALVO_PNG_VERSION "unknown"
#endif
#ifndef HALVO_ZLIB_VERSION
#define HALVO_ZLIB_VERSION "unknown"
#endif

std::string Help_Text() {
    // One literal, joined by the compiler from its lines. The defaults in it (0.3, 100,
    // object.dat) are plain words, not read from the code that applies them, so a changed default
    // has to be changed here too.
    return "Usage: halvo [+/-]option ... [option-file]\n"
           "Traces the picture of a scene file (object.dat unless -i names another) and,\n"
           "with +f, writes it to a file. Options come from halvo.def in the current folder,\n"
           "then the HALVOOPT variable, then the command line and its option file, each\n"
           "overriding the one before. A switch is turned on by +, off by -; value options\n"
           "ignore the sign. Letters may be of either case.\n"
           "\n"
           "  +a[n]     antialias: pixels differing from a neighbour by n or more (0.3) get\n"
           "            nine more rays\n"
           "  +bn       write the output file through a buffer of n kilobytes\n"
           "  +c        continue an aborted trace from the lines already in the output file\n"
           "  +dxy      show the picture as it is traced: adapter x (0 detects), palette y\n"
           "  +en       end at line n (default: the picture height)\n"
           "  +f[x]     write an output file in format x (without +f no file is written):\n"
           "  +ft       Targa, data.tga (t is the letter +f alone takes)\n"
           "  +fp       PNG, data.png\n"
           "  +fd       dump, data.dis\n"
           "  +fr       three raw colour planes, data.r8, data.g8 and data.b8\n"
           "  +g        outline the picture on the display\n"
           "  +hn       picture height in pixels (100)\n"
           "  -iname    the scene file (object.dat)\n"
           "  +j        centre a small picture on the display\n"
           "  +k        keep the super-VGA mode for pictures that fit 320 x 200\n"
           "  -lpath    a folder to look in for scene, include and picture files (up to 10)\n"
           "  +n[N]     trace on N threads; +n and +n0 (the default) use one per core\n"
           "  -oname    output file name (data.tga, data.png, data.dis, or the base data)\n"
           "  +p        at the end, beep and wait for a key\n"
           "  +qn       quality 0 (flat colours) to 9 (everything, the default)\n"
           "  +sn       start at line n\n"
           "  +tx       case: y keywords and names exact, n neither, o (default) names only\n"
           "  +u, -u    skip the objects a ray cannot meet (+u, the default), or test\n"
           "            them all (-u): the picture is the same\n"
           "  +vx       progress texts in format x: 1 (default), 0 or O\n"
           "  +wn       picture width in pixels (100)\n"
           "  +x        let a key stop the render early\n"
           "  +z        debug: trace lines of the tracing, shading and textures on standard\n"
           "            output\n"
           "  --help    this text\n"
           "  --version the version and the libraries halvo was built with\n"
           "\n"
           "Files not found under their own names are looked for in each -l folder, then\n"
           "(include files) beside the file that includes them, then in the installed\n"
           "include folder (share/halvo/include beside the program's bin folder).\n"
           "\n"
           "Example:\n"
           "  halvo -iscene.dat +fp -oscene.png +w640 +h480 +a0.3 +v\n"
           "\n"
           "Exit status: 0 after a complete render or a stop by key, 1 after an error.\n"
           "The scene language: docs/language.md; the manual: man halvo.\n";
}

std::string Version_Text() {
    std::string text = "halvo " HALVO_VERSION "\n";
    // This line is present in every build, reading "libpng unknown, zlib unknown" when the build
    // names neither.
    text += "libpng " HALVO_PNG_VERSION ", zlib " HALVO_ZLIB_VERSION "\n";
#if defined(HALVO_SDL2_VERSION)
    // The SDL2 and MPI macros have no fallback above: whether they are defined is itself what
    // chooses between the two wordings.
    text += "SDL2 " HALVO_SDL2_VERSION " (loaded when option d opens a window)\n";
#else
    text += "SDL2: not built in (option d shows nothing)\n";
#endif
#if defined(HALVO_MPI_NAME)
    text += HALVO_MPI_NAME " (loaded under mpirun to render across processes)\n";
#else
    text += "MPI: not built in (one process renders)\n";
#endif
    return text;
}

// Looks at the arguments in order and stops at the first match, so "--version --help" prints the
// version alone. Arguments before the match are passed over without being checked.
int Answer_Long_Option(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::string text;
        // The whole argument must match, case included: "--Help" or "--helpme" leaves the text
        // empty.
        if (std::strcmp(argv[i], "--help") == 0) text = Help_Text();
        if (std::strcmp(argv[i], "--version") == 0) text = Version_Text();
        // An empty text means neither option matched, which works because both texts always hold
        // something.
        if (text.empty()) continue;
        const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
        // Standard output may be buffered, so a full disk can show only at the flush; success
        // needs both the complete write and the flush.
        if (written && std::fflush(stdout) == 0) return 0;
        std::fprintf(stderr, "Error writing standard output\n");
        return 1;
    }
    // Distinct from the statuses 0 and 1, so the caller can tell that nothing was printed.
    return -1;
}
