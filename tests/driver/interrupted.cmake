# A render killed part-way and resumed, through the real program.
halvo_test(driver_interrupted_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/interrupted_test.cpp
  PROGRAMS halvo)
