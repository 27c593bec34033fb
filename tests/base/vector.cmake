# The vector and transformation arithmetic of base/vector.h.
halvo_test(vector_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/vector_test.cpp LIBS halvo_base)
