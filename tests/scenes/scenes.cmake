# The example scenes: their renders by the real program against the reviewed digests.
halvo_test(scene_digest_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/digests_test.cpp
  PROGRAMS halvo)
# A changed list of renders is listed again as tests.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/digests_test.cpp
  PROPERTIES OBJECT_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/digests.txt)
