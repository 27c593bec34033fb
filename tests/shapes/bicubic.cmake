# Bicubic patches: the set-up and hit tests of the five patch types on hand-worked patches, and
# whole renders through the real program.
halvo_test(shapes_bicubic_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bicubic_patch_test.cpp
  LIBS halvo_shapes halvo_trace halvo_textures)
halvo_test(shapes_bicubic_e2e_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bicubic_e2e_test.cpp
  PROGRAMS halvo)
