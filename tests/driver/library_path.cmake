# Opening files along the library path.
halvo_test(driver_library_path_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/library_path_test.cpp
  LIBS halvo_driver)
