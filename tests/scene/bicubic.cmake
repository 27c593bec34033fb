# The BICUBIC_PATCH statement and its messages.
halvo_test(scene_bicubic_parser_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bicubic_parser_test.cpp
  LIBS halvo_scene)
