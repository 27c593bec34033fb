# The screen's in-memory model.
halvo_test(display_memory_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/memory_display_test.cpp
  LIBS halvo_display)
# The adapter logic on modelled machines: detection, modes, banks, palettes, plotting; and the
# machine model itself.
halvo_test(display_adapter_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/detection_test.cpp ${CMAKE_CURRENT_LIST_DIR}/modes_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/banks_test.cpp ${CMAKE_CURRENT_LIST_DIR}/palette_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/plot_test.cpp ${CMAKE_CURRENT_LIST_DIR}/machine_test.cpp
  LIBS halvo_display)
# Option d through the real program, without a display.
halvo_test(display_program_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/program_test.cpp
  PROGRAMS halvo)
# The real window under Xvfb: a screenshot at the end prompt, and keys typed into the window.
halvo_test(display_window_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/window_test.cpp
  PROGRAMS halvo)
if(HALVO_DISPLAY_WINDOW)
  target_compile_definitions(display_window_tests PRIVATE HALVO_WINDOW_SDL2=1)
endif()
