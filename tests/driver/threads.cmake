# Renders on several threads give the bytes and the report of one thread, through the real
# program, for the example scenes and seeded random scenes.
halvo_test(driver_threads_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/threads_e2e_test.cpp
  PROGRAMS halvo)
