# docs/language.md against the scene reader: every keyword is in it, and every example reads.
halvo_test(scene_language_doc_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/language_doc_test.cpp
  LIBS halvo_scene)
