# Input a user can get wrong (directories, empty pictures, lines outside the picture, files of
# another size or format to resume, missing option files, output files that cannot be made),
# through the real program.
halvo_test(driver_bad_input_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bad_input_e2e_test.cpp
  PROGRAMS halvo)
