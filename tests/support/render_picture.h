#pragma once
// A render by the real program read back: the run's status and texts, and the bytes of the
// picture files it wrote. The end-to-end tests that compare renders (threads, processes, the
// reviewed digests) all render this way.

#include <string>
#include <vector>

#include "tests/support/run_program.h"

namespace test_support {

struct Rendered_Picture {
    int Status = -1;
    std::string Picture;  // the bytes of the files asked for, one after the other
    std::string Out;      // standard output, without the statistics' time line
    std::string Err;
};

// Runs program (halvo, or mpirun with halvo among its words) as run says, HALVOOPT unset, then
// reads the files (relative to run.Directory unless absolute; a file not written adds nothing).
Rendered_Picture Render_Picture(const std::string& program, Program_Run run,
                                const std::vector<std::string>& files);

}  // namespace test_support
