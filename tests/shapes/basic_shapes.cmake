# Sphere, plane and constructive solid geometry, with seeded property tests over all of them.
halvo_test(shapes_basic_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sphere_plane_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/csg_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/properties_test.cpp
  LIBS halvo_shapes halvo_trace)
