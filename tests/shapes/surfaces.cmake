# Quadrics, triangles, polynomial surfaces and their root solvers.
halvo_test(shapes_surfaces_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/roots_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/poly_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/quadric_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/triangle_test.cpp
  LIBS halvo_shapes halvo_trace)
# A program of its own: it counts every allocation it makes.
halvo_test(shapes_surfaces_allocation_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/no_allocation_test.cpp
  LIBS halvo_shapes halvo_trace)
# The same shapes through the real program: refused scenes, statistics, hand-worked pixels.
halvo_test(shapes_surfaces_e2e_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/surfaces_e2e_test.cpp
  PROGRAMS halvo)
