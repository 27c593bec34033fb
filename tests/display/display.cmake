# The screen's in-memory model.
halvo_test(display_memory_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/memory_display_test.cpp
  LIBS halvo_display)
