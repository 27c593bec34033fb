#pragma once
// What the tests that run halvo under mpirun share: where mpirun is, and the environment every
// such run needs. HALVO_MPIEXEC is defined by the test programs of a build with MPI.

#include <string>
#include <vector>

namespace test_support {

// The mpirun the build found, or null in a build without MPI.
inline const char* Mpiexec() {
#ifdef HALVO_MPIEXEC
    return HALVO_MPIEXEC;
#else
    return nullptr;
#endif
}

// The environment of a run under mpirun in directory. Every mpirun keeps its session files
// there: several started at the same moment (as the tests are) can trip over each other in the
// shared one. Under LeakSanitizer, what Open MPI's libraries keep until the end is not reported
// (and their components stay loaded, so that they can be named). hwloc, with which Open MPI
// learns the machine, looks for graphics cards by connecting to the X displays :0, :1 and so on;
// when the virtual X server of a window test running meanwhile goes away, the connection breaks
// and ends the process ("X connection to :1 broken"), so that search is left out.
inline std::vector<std::string> Mpi_Environment(const std::string& directory) {
    return {"OMPI_MCA_orte_tmpdir_base=" + directory, "HWLOC_COMPONENTS=-gl",
            "OMPI_MCA_mca_base_component_disable_dlclose=1",
            "LSAN_OPTIONS=suppressions=" HALVO_SOURCE_DIR
            "/tests/driver/openmpi_leaks.supp:fast_unwind_on_malloc=0:print_suppressions=0"};
}

}  // namespace test_support
