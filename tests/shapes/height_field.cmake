# Height fields on tiny pictures built in memory: the box, the grid walk, both triangles of a
# cell, the normal, the water level, POT heights, transformations and copies.
halvo_test(height_field_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/height_field_test.cpp
  LIBS halvo_shapes halvo_trace)
