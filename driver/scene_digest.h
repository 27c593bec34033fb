#pragma once
// What processes rendering one picture under mpirun compare before any of them starts: the
// contents of every file the scene read (the scene, its includes, the pictures of its maps and
// height fields), in the order they were read, and the options that shape the picture. Different
// versions of a scene on different machines would otherwise give a mixed picture.

#include <cstdint>
#include <string>
#include <vector>

class Files_Read;
struct Options;

struct Scene_Digest {
    // The options that shape the picture, as option words: "+a0.300000 -q9 -w160 -h120 -to".
    std::string Options;
    struct File {
        std::string Name;  // as it was opened
        // A 64-bit FNV-1a hash of its bytes; a file that cannot be read again (a FIFO, standard
        // input) is taken on trust.
        uint64_t Content = 0;
        bool Checked = false;
    };
    std::vector<File> Files;
};

// The digest of a run's scene files and options.
Scene_Digest Scene_Digest_Of(const Files_Read& files, const Options& options);

// How another process's digest differs from process 0's, as the end of the sentence "Rendering
// process N read another scene than process 0: ..." ("scene.dat differs\n", "its options
// -q9 -w80 -h60 -to are not -q9 -w160 -h120 -to\n"); empty when they agree.
std::string Scene_Difference(const Scene_Digest& zero, const Scene_Digest& other);
