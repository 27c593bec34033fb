# The scene parser on scenes in memory, and its error messages through the real program.
halvo_test(scene_parser_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/parser_test.cpp
  LIBS halvo_scene)
halvo_test(scene_parse_errors_e2e_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/parse_errors_e2e_test.cpp
  PROGRAMS halvo)
