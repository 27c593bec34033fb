halvo_test(imagefiles_picture_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/picture_iff_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/picture_gif_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/picture_dump_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/picture_tools_test.cpp
  LIBS halvo_imagefiles)
