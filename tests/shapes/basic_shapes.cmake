# Sphere, plane and constructive solid geometry: each kind's own tolerances, counters and fields.
halvo_test(shapes_basic_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sphere_plane_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/csg_test.cpp
  LIBS halvo_shapes halvo_trace)
