# The habits of the command line: --help and --version answered before anything is read, the hint
# after a scene named where an option file goes, the line of a run that writes no file, and the
# installed program's own folders.
find_package(PNG QUIET)
find_package(ZLIB QUIET)
halvo_test(driver_command_line_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/command_line_test.cpp
  LIBS halvo_driver
  PROGRAMS halvo)
# The version the build gives the program, and the headers of the libraries it names.
target_compile_definitions(driver_command_line_tests PRIVATE
  PROJECT_VERSION="${PROJECT_VERSION}")
target_include_directories(driver_command_line_tests PRIVATE ${PNG_INCLUDE_DIRS}
  ${ZLIB_INCLUDE_DIRS})
