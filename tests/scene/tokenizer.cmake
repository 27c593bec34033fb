# The scanner of scene files: tokens, include files, case modes, symbols and messages.
halvo_test(scene_tokenizer_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tokenizer_test.cpp
  LIBS halvo_scene)
