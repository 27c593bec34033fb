# What the shading knows of each colour pattern's surface before the render.
halvo_test(trace_pattern_opacity_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/pattern_opacity_test.cpp
  LIBS halvo_trace)
