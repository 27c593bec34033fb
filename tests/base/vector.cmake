# The vector and transformation arithmetic, all inline in trace/vector.h.
halvo_test(vector_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/vector_test.cpp)
