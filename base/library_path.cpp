#include "base/library_path.h"

#include <sys/stat.h>

#include <cerrno>

namespace {

// The file under exactly this name. A directory opens for reading like a file and then reads as
// nothing at all, which would pass for an empty file: it is refused as a file that cannot be
// read is.
std::FILE* Open_File(const std::string& name, const char* mode) {
    std::FILE* file = std::fopen(name.c_str(), mode);
    if (file == nullptr) return nullptr;
    struct stat status;
    if (fstat(fileno(file), &status) == 0 && S_ISDIR(status.st_mode)) {
        std::fclose(file);
        errno = EISDIR;
        return nullptr;
    }
    return file;
}

}  // namespace

std::FILE* Open_On_Library_Path(const std::vector<std::string>& library_paths,
                                const std::string& name, const char* mode,
                                std::string* found_name) {
    std::FILE* file = Open_File(name, mode);
    if (file != nullptr) {
        if (found_name != nullptr) *found_name = name;
        return file;
    }
    for (const std::string& path : library_paths) {
        // The separator goes in even after a path that ends in one: a doubled "/" does no harm.
        std::string combined = path + "/" + name;
        // A name that does not fit the limit is skipped rather than cut short, which could
        // open a different file.
        if (combined.size() > FILE_NAME_LENGTH) continue;
        file = Open_File(combined, mode);
        if (file != nullptr) {
            if (found_name != nullptr) *found_name = combined;
            return file;
        }
    }
    return nullptr;
}
