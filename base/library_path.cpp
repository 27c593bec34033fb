#include "base/library_path.h"

std::FILE* Open_On_Library_Path(const std::vector<std::string>& library_paths,
                                const std::string& name, const char* mode) {
    std::FILE* file = std::fopen(name.c_str(), mode);
    if (file != nullptr) return file;
    for (const std::string& path : library_paths) {
        // The separator goes in even after a path that ends in one: a doubled "/" does no harm.
        std::string combined = path + "/" + name;
        // A name that does not fit the limit is skipped rather than cut short, which could
        // open a different file.
        if (combined.size() > FILE_NAME_LENGTH) continue;
        file = std::fopen(combined.c_str(), mode);
        if (file != nullptr) return file;
    }
    return nullptr;
}
