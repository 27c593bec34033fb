# What the processes of a render under mpirun say to each other, how process 0 hands out the
# bands and what they compare before starting, in process (tests/driver/mpi_e2e_test.cpp runs the real program under mpirun).
halvo_test(driver_cluster_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/cluster_wire_test.cpp ${CMAKE_CURRENT_LIST_DIR}/band_hand_out_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/scene_digest_test.cpp
  LIBS halvo_driver)
