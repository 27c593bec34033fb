# The driver: options in process, the render loop in process, and the real program end to end.
halvo_test(driver_option_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/options_test.cpp
  LIBS halvo_driver)
halvo_test(driver_render_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/render_test.cpp ${CMAKE_CURRENT_LIST_DIR}/math_error_test.cpp
  LIBS halvo_driver)
# The output file's own thread, with a recording family.
halvo_test(driver_output_writer_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/output_writer_test.cpp
  LIBS halvo_driver)
halvo_test(driver_program_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/halvo_program_test.cpp ${CMAKE_CURRENT_LIST_DIR}/terminal_test.cpp
  LIBS halvo_driver
  PROGRAMS halvo)
# Rays that skip objects see what rays that test every object see, on random and example scenes.
halvo_test(driver_acceleration_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/acceleration_test.cpp
  LIBS halvo_driver)
