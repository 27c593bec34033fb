# The record arena of base/arena.h.
halvo_test(arena_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/arena_test.cpp LIBS halvo_base)
