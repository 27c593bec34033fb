# The primary-ray caches the scene fills for every shape kind before the first ray.
halvo_test(scene_primary_caches_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/primary_caches_test.cpp
  LIBS halvo_scene)
