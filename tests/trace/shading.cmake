halvo_test(trace_shading_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/shading_test.cpp LIBS halvo_trace)
