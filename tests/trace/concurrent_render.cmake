# Two render contexts tracing one parsed scene on two threads.
find_package(Threads REQUIRED)
halvo_test(trace_concurrent_render_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/concurrent_render_test.cpp
  LIBS halvo_scene Threads::Threads)
