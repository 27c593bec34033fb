# Noise and its tables; texture records, lists and their transformations; the colour patterns.
halvo_test(texture_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/noise_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/texture_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/patterns_test.cpp
  LIBS halvo_textures halvo_trace)
