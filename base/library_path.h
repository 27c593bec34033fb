#pragma once
// Opening files along the library path: scene and include files, and pictures read as maps. The
// opener keeps a record of what it opened (Files_Read), so that the run can refuse an output
// file that is one of the scene's own files.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

constexpr size_t FILE_NAME_LENGTH = 149;  // longest input, output or combined library file name

// One file a scene read: the name it was opened under (as given, or a library path joined to
// it) and its identity on the system, which every hard link and symbolic link to it shares.
struct File_Read {
    std::string Path;
    uint64_t Device = 0;
    uint64_t Inode = 0;
};

// The files a scene read, each once, in the order they were first opened: the scene, its include
// files and the pictures its maps and height fields read. The run keeps it with the scene's
// settings, refuses an output file that is one of them, and it is what processes rendering one
// picture can compare to tell that they read the same scene.
class Files_Read {
  public:
    // Adds the open file, under the name it was opened by, unless a file of the same identity is
    // recorded already (or the system cannot identify it).
    void Record(const std::string& path, std::FILE* file);
    // The file recorded with this identity, or null.
    const File_Read* Find(uint64_t device, uint64_t inode) const;
    const std::vector<File_Read>& Files() const { return files_; }

  private:
    std::vector<File_Read> files_;
};

// Where a scene's files are looked for (the paths of option l), and where those opened are
// recorded (nowhere when Record is null). A view for the length of a call: it keeps references.
struct Library_Path {
    Library_Path(const std::vector<std::string>& paths, Files_Read* record = nullptr)
        : Paths(paths), Record(record) {}
    const std::vector<std::string>& Paths;
    Files_Read* Record;
};

// The name as given, then each library path + "/" + name, in order; the first file that opens,
// or null. A directory does not count as a file that opens, nor does a character or block device
// other than a terminal (/dev/zero would be read for ever); a FIFO does, as does standard input
// by its name /dev/stdin. When nothing opens and a device was met on the way, refusal (when given)
// says why in the words "path: a character device, not a file"; otherwise it is emptied. A
// combined name longer than FILE_NAME_LENGTH is not tried. The file opened is recorded, and when
// found_name is given it receives the name the file opened under ("lib/colours.dat" for
// "colours.dat" found under "lib").
std::FILE* Open_On_Library_Path(const Library_Path& library, const std::string& name,
                                const char* mode, std::string* refusal = nullptr,
                                std::string* found_name = nullptr);

// A message for a file that did not open ("Cannot open input file\n"), followed by the refusal
// of Open_On_Library_Path on a line of its own when there was one.
inline std::string With_Refusal(const std::string& message, const std::string& refusal) {
    return refusal.empty() ? message : message + refusal + "\n";
}
