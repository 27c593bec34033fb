# One picture rendered by processes on four test hosts (network namespaces of this machine)
# that speak only TCP; skipped without MPI, without root or where namespaces cannot be made.
# Making and removing the hosts' links changes this machine's network interfaces, which an mpirun
# of another test, listing them meanwhile, reports as an error of its own ("pmix_ifinit: ioctl
# (SIOCGIFFLAGS) failed"): these tests run alone.
halvo_test(driver_hosts_tests SERIAL
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/hosts_e2e_test.cpp
  PROGRAMS halvo)
if(HALVO_WITH_MPI)
  target_compile_definitions(driver_hosts_tests PRIVATE HALVO_MPIEXEC="${HALVO_MPIEXEC}")
endif()
