# PNG through the real program: +fp renders against Targa ones, killed and resumed renders, PNG
# maps and the messages of bad PNG files.
halvo_test(imagefiles_png_render_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/png_render_test.cpp
  PROGRAMS halvo)
