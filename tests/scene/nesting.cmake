# Statements nested to the parser's limit and beyond: in process, and rendered by the real program.
halvo_test(scene_nesting_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/nesting_test.cpp
  LIBS halvo_scene
  PROGRAMS halvo)
