# The picture maps (projection, lookup, image, bump, gouge and material maps) and the normal
# perturbations, on pictures built in memory.
halvo_test(map_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/maps_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/perturb_test.cpp
  LIBS halvo_textures)
# Image maps rendered by the real program, compared with the pictures as netpbm decodes them.
halvo_test(map_e2e_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/map_e2e_test.cpp
  PROGRAMS halvo)
