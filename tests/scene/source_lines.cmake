# The source line and caret of every message that names a place in a scene file.
halvo_test(scene_source_line_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/source_lines_test.cpp
  LIBS halvo_scene
  PROGRAMS halvo)
