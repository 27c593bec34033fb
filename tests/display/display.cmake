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
