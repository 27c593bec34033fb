# The queue pool, the scene records and ray casting. The model and ray suites build their scenes
# from real spheres, planes and CSG records, so they link the shapes as well.
halvo_test(trace_queue_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/prioq_test.cpp
  LIBS halvo_trace)
halvo_test(trace_model_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/scene_model_test.cpp ${CMAKE_CURRENT_LIST_DIR}/ray_test.cpp
  LIBS halvo_shapes halvo_trace)
# The door to the scene: the search a context goes through and a renderer's camera rays.
halvo_test(trace_query_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/scene_query_test.cpp
  LIBS halvo_trace)
# The primary-ray caches every kind fills before the first ray, through its Methods table.
halvo_test(trace_primary_caches_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/primary_caches_test.cpp
  LIBS halvo_shapes halvo_trace)
