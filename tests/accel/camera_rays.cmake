# Camera rays traced in stages against the same rays traced one by one, on parsed scenes.
halvo_test(accel_camera_rays_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/camera_rays_test.cpp
  LIBS halvo_accel halvo_scene)
