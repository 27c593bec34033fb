# The map blocks and HEIGHT_FIELD statements, reading small picture files written by the tests.
halvo_test(scene_map_parser_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/map_parser_test.cpp
  LIBS halvo_scene)
