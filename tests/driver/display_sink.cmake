# The screen's line sink.
halvo_test(driver_display_sink_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/display_sink_test.cpp
  LIBS halvo_driver)
