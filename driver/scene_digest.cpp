#include "driver/scene_digest.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "base/fatal_error.h"
#include "base/library_path.h"
#include "driver/options.h"

namespace {

constexpr uint64_t FNV_OFFSET = 14695981039346656037ull;
constexpr uint64_t FNV_PRIME = 1099511628211ull;

// The hash of the regular file's bytes; false for a file that is not one, or cannot be read.
bool Hash_File(const std::string& name, uint64_t& hash) {
    struct stat status;
    if (stat(name.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
    std::FILE* file = std::fopen(name.c_str(), "rb");
    if (file == nullptr) return false;
    hash = FNV_OFFSET;
    unsigned char buffer[1 << 16];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        for (size_t i = 0; i < got; ++i) hash = (hash ^ buffer[i]) * FNV_PRIME;
    }
    const bool read = std::ferror(file) == 0;
    std::fclose(file);
    return read;
}

char Case_Letter(int16_t case_sensitivity) {
    return case_sensitivity == CASE_SENSITIVE_YES  ? 'y'
           : case_sensitivity == CASE_SENSITIVE_NO ? 'n'
                                                   : 'o';
}

}  // namespace

// Quality, size and antialiasing as the options text shows them, and the case mode the scene is
// read in: what every process's part of the picture depends on.
Scene_Digest Scene_Digest_Of(const Files_Read& files, const Options& options) {
    Scene_Digest digest;
    digest.Options =
        (options.On(SW_ANTIALIAS) ? Format_Text("+a%f ", options.Antialias_Threshold) : "-a ") +
        Format_Text("-q%d -w%d -h%d -t%c", options.Quality, options.Screen_Width,
                    options.Screen_Height, Case_Letter(options.Case_Sensitivity));
    for (const File_Read& read : files.Files()) {
        Scene_Digest::File file;
        file.Name = read.Path;
        file.Checked = Hash_File(read.Path, file.Content);
        digest.Files.push_back(file);
    }
    return digest;
}

std::string Scene_Difference(const Scene_Digest& zero, const Scene_Digest& other) {
    if (other.Options != zero.Options) {
        return "its options " + other.Options + " are not " + zero.Options + "\n";
    }
    const size_t most = std::max(zero.Files.size(), other.Files.size());
    for (size_t i = 0; i < most; ++i) {
        // Where one read a file the other did not, the file is named as the one that read it
        // named it.
        if (i >= zero.Files.size()) return other.Files[i].Name + " differs\n";
        if (i >= other.Files.size()) return zero.Files[i].Name + " differs\n";
        const Scene_Digest::File& mine = zero.Files[i];
        const Scene_Digest::File& theirs = other.Files[i];
        if (mine.Checked != theirs.Checked || (mine.Checked && mine.Content != theirs.Content))
            return mine.Name + " differs\n";
    }
    return "";
}
