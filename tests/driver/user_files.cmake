# The user's files through the real program: files the format did not write are never resumed
# into, aborted files are; the scene's own files and files another run writes are refused as
# output; every failure of the output file says why; devices are no scene or picture.
halvo_test(driver_user_files_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/user_files_e2e_test.cpp
  PROGRAMS halvo)
