# One picture rendered by several processes under mpirun, through the real program; skipped when
# halvo is built without MPI.
halvo_test(driver_mpi_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/mpi_e2e_test.cpp
  PROGRAMS halvo)
if(HALVO_WITH_MPI)
  target_compile_definitions(driver_mpi_tests PRIVATE HALVO_MPIEXEC="${HALVO_MPIEXEC}")
endif()
