#include "imagefiles/output_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

Lock_Result Lock_By_Flock(int fd) {
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) return Lock_Result::Locked;
        if (errno == EINTR) continue;
        return errno == EWOULDBLOCK ? Lock_Result::Busy : Lock_Result::Not_Possible;
    }
}

// A lock of the open file description where the system has them; the older lock of the process
// otherwise, which a close of any other descriptor of the file would drop.
Lock_Result Lock_By_Fcntl(int fd) {
    struct flock whole = {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    whole.l_start = 0;
    whole.l_len = 0;  // to the end of the file, however long it grows
    int result = -1;
#if defined(F_OFD_SETLK)
    result = fcntl(fd, F_OFD_SETLK, &whole);
    if (result != 0 && errno == EINVAL) result = fcntl(fd, F_SETLK, &whole);
#else
    result = fcntl(fd, F_SETLK, &whole);
#endif
    if (result == 0) return Lock_Result::Locked;
    return errno == EAGAIN || errno == EACCES ? Lock_Result::Busy : Lock_Result::Not_Possible;
}

// A descriptor of the regular file under name for locking, or -1 when there is none to lock.
// Nothing but a regular file is opened at all: opening a FIFO for writing waits for a reader,
// and closing it again could end that reader's input.
int Open_For_Lock(const std::string& name, bool create) {
    struct stat status;
    const bool exists = stat(name.c_str(), &status) == 0;
    if (exists ? !S_ISREG(status.st_mode) : !create || errno != ENOENT) return -1;
    const int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (create ? O_CREAT : 0);
    const int fd = open(name.c_str(), flags, 0666);
    if (fd < 0) return -1;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

Lock_Result Lock_File(int fd, Lock_Way way) {
    return way == Lock_Way::Flock ? Lock_By_Flock(fd) : Lock_By_Fcntl(fd);
}

Output_Lock::~Output_Lock() {
    Release();
}

bool Output_Lock::Take(const std::vector<std::string>& names, bool create, std::string& busy) {
    for (const std::string& name : names) {
        const int fd = Open_For_Lock(name, create);
        if (fd < 0) continue;
        Lock_Result result = Lock_File(fd, Lock_Way::Flock);
        if (result == Lock_Result::Not_Possible) result = Lock_File(fd, Lock_Way::Fcntl);
        if (result == Lock_Result::Locked) {
            descriptors_.push_back(fd);
            continue;
        }
        close(fd);
        if (result == Lock_Result::Busy) {
            Release();
            busy = name;
            return false;
        }
    }
    return true;
}

void Output_Lock::Release() {
    for (int fd : descriptors_) close(fd);
    descriptors_.clear();
}
