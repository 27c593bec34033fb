# Renders on several threads give the bytes and the report of one thread, through the real
# program, for the example scenes and seeded random scenes.
# Also the pool of tracing threads with each kind of source, and the waits between its taker and
# its threads.
halvo_test(driver_threads_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/threads_e2e_test.cpp ${CMAKE_CURRENT_LIST_DIR}/wake_point_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/line_pool_test.cpp
  LIBS halvo_driver
  PROGRAMS halvo)
