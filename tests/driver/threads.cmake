# Renders on several threads give the bytes and the report of one thread, through the real
# program, for the example scenes and seeded random scenes.
# Also the pool of tracing threads with each kind of source, the waits between its taker and its
# threads, and its threads running out of memory (this binary's operator new fails when told to).
halvo_test(driver_threads_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/threads_e2e_test.cpp ${CMAKE_CURRENT_LIST_DIR}/wake_point_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/line_pool_test.cpp ${CMAKE_CURRENT_LIST_DIR}/thread_memory_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/memory_e2e_test.cpp
  LIBS halvo_driver
  PROGRAMS halvo)
