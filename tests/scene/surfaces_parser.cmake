# The statements of the triangles, quadrics and polynomial surfaces, on scenes in memory.
halvo_test(scene_surfaces_parser_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/surfaces_parser_test.cpp
  LIBS halvo_scene)
