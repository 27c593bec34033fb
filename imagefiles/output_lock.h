#pragma once
// An advisory lock on the output files for the length of a run, so that a second run on the same
// file (resuming it or not) is refused before it changes a byte, instead of both writing lines
// into one file. Only regular files are locked: two runs may well write to /dev/null at once.

#include <string>
#include <vector>

// How a file is locked: flock, or where the file system refuses that (some network file
// systems), a write lock of the open file description by fcntl, which closing another
// descriptor of the same file does not release either.
enum class Lock_Way { Flock, Fcntl };

// What locking one open file came to.
enum class Lock_Result { Locked, Busy, Not_Possible };

// Locks the whole file open on descriptor fd the given way, without waiting: Busy when another
// open of the file holds a lock that excludes this one, Not_Possible when the way is not
// supported there.
Lock_Result Lock_File(int fd, Lock_Way way);

// The locks of one run, held until it is destroyed (or Release).
class Output_Lock {
  public:
    Output_Lock() = default;
    ~Output_Lock();
    Output_Lock(const Output_Lock&) = delete;
    Output_Lock& operator=(const Output_Lock&) = delete;

    // Locks each file of names that is a regular file, flock first and fcntl where flock cannot
    // be had; with create, a name that is no file yet is created empty first (the run is about to
    // create it), so that two runs starting at once cannot both miss it. A name that cannot be
    // opened is passed over: opening it for the picture will fail and say why. False when a file
    // is locked by another run; busy then names it and nothing is held.
    bool Take(const std::vector<std::string>& names, bool create, std::string& busy);
    // Lets every lock go.
    void Release();

  private:
    std::vector<int> descriptors_;
};
