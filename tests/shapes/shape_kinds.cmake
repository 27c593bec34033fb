# The table of shape kinds: each kind's row (rows/<kind>_row.cpp, picked up here) through the
# Methods wrappers, with the properties every kind has. See shape_rows.h.
file(GLOB shape_rows CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/rows/*_row.cpp)
halvo_test(shapes_kinds_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/shape_kinds_test.cpp ${shape_rows}
  LIBS halvo_shapes halvo_trace)
