# The colour patterns' keywords: one row each, bound to the textures' rows, each parsing with its
# arguments.
halvo_test(scene_pattern_keywords_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/pattern_keywords_test.cpp
  LIBS halvo_scene)
