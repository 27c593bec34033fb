# The advisory locks a run holds on its output files.
halvo_test(imagefiles_output_lock_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/output_lock_test.cpp
  LIBS halvo_imagefiles)
