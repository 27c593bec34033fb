# dat2hlv end to end through the real program, and its converter on in-memory streams.
halvo_test(convert_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dat2hlv_test.cpp ${CMAKE_CURRENT_LIST_DIR}/convert_test.cpp
  LIBS dat2hlv_convert
  PROGRAMS dat2hlv)
target_compile_definitions(convert_tests PRIVATE PROJECT_VERSION="${PROJECT_VERSION}")
