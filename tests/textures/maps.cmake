# The picture maps (projection, lookup, image, bump, gouge and material maps) and the normal
# perturbations, on pictures built in memory.
halvo_test(map_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/maps_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/perturb_test.cpp
  LIBS halvo_textures)
