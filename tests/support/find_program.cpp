/*
 * Walks the directories of PATH in order and returns the first candidate that access finds
 * executable.
 */
#include "tests/support/find_program.h"

#include <unistd.h>

#include <cstdlib>
#include <sstream>

namespace test_support {

std::string Find_On_Path(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream directories(path != nullptr ? path : "");
    for (std::string directory; std::getline(directories, directory, ':');) {
        // An empty entry means the current directory, so program "a" becomes "./a".
        const std::string candidate = (directory.empty() ? "." : directory) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

}  // namespace test_support
