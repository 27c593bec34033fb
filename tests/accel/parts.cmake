# The acceleration's parts on their own: the box tests and margins, the hierarchy and its walk,
# the grids' fills and cell look-ups.
halvo_test(accel_parts_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ray_boxes_test.cpp ${CMAKE_CURRENT_LIST_DIR}/box_maker_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/hierarchy_test.cpp ${CMAKE_CURRENT_LIST_DIR}/grid_test.cpp
  LIBS halvo_accel halvo_shapes halvo_trace)
