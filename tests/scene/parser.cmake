# The scene parser on scenes in memory; every error of the grammar in process, a few of them and
# a whole scene through the real program as well.
halvo_test(scene_parser_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/parser_test.cpp
  LIBS halvo_scene)
halvo_test(scene_parse_errors_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/parse_errors_test.cpp
  LIBS halvo_scene
  PROGRAMS halvo)
