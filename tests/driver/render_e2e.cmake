# Whole renders by the real program: hand-computed pixels and the example scenes.
halvo_test(driver_render_e2e_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/render_e2e_test.cpp
  PROGRAMS halvo)
