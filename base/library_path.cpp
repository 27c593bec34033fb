#include "base/library_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// What kind of file an open file is, as far as being read as a scene or picture goes.
enum class File_Kind { Readable, Directory, Device };

// A directory opens for reading like a file and then reads as nothing at all, which would pass
// for an empty file; a device such as /dev/zero reads for ever. A terminal is a character device
// too, but it ends when its user says so, and it is what standard input is when typed at.
File_Kind Kind_Of(std::FILE* file, const char*& device) {
    struct stat status;
    if (fstat(fileno(file), &status) != 0) return File_Kind::Readable;
    if (S_ISDIR(status.st_mode)) return File_Kind::Directory;
    if (S_ISBLK(status.st_mode)) {
        device = "a block device";
        return File_Kind::Device;
    }
    if (S_ISCHR(status.st_mode) && isatty(fileno(file)) == 0) {
        device = "a character device";
        return File_Kind::Device;
    }
    return File_Kind::Readable;
}

// The file under exactly this name, or null: a directory and a device are closed again, and the
// first device met is described in refusal.
std::FILE* Open_File(const std::string& name, const char* mode, std::string& refusal) {
    std::FILE* file = std::fopen(name.c_str(), mode);
    if (file == nullptr) return nullptr;
    const char* device = "";
    const File_Kind kind = Kind_Of(file, device);
    if (kind == File_Kind::Readable) return file;
    std::fclose(file);
    if (kind == File_Kind::Device && refusal.empty())
        refusal = name + ": " + device + ", not a file";
    errno = kind == File_Kind::Directory ? EISDIR : ENODEV;
    return nullptr;
}

}  // namespace

void Files_Read::Record(const std::string& path, std::FILE* file) {
    struct stat status;
    if (fstat(fileno(file), &status) != 0) return;
    const auto device = static_cast<uint64_t>(status.st_dev);
    const auto inode = static_cast<uint64_t>(status.st_ino);
    if (Find(device, inode) != nullptr) return;
    files_.push_back(File_Read{path, device, inode});
}

const File_Read* Files_Read::Find(uint64_t device, uint64_t inode) const {
    for (const File_Read& file : files_) {
        if (file.Device == device && file.Inode == inode) return &file;
    }
    return nullptr;
}

std::FILE* Open_On_Library_Path(const Library_Path& library, const std::string& name,
                                const char* mode, std::string* refusal, std::string* found_name) {
    std::string device;
    std::string tried = name;
    std::FILE* file = Open_File(name, mode, device);
    for (size_t i = 0; file == nullptr && i < library.Paths.size(); ++i) {
        // The separator goes in even after a path that ends in one: a doubled "/" does no harm.
        std::string combined = library.Paths[i] + "/" + name;
        // A name that does not fit the limit is skipped rather than cut short, which could
        // open a different file.
        if (combined.size() > FILE_NAME_LENGTH) continue;
        file = Open_File(combined, mode, device);
        tried = std::move(combined);
    }
    // The last open's error number stays for the caller to report.
    const int error = errno;
    if (refusal != nullptr) *refusal = file == nullptr ? device : std::string();
    if (file != nullptr && library.Record != nullptr) library.Record->Record(tried, file);
    if (file != nullptr && found_name != nullptr) *found_name = tried;
    errno = error;
    return file;
}
