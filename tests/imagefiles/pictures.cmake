halvo_test(imagefiles_picture_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/picture_iff_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/picture_gif_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/picture_dump_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/picture_tools_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/picture_limit_test.cpp
  LIBS halvo_imagefiles)
# PNG pictures: hand-made files of every colour type, files of netpbm and ImageMagick, bad files.
halvo_test(imagefiles_png_picture_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/picture_png_test.cpp
  LIBS halvo_imagefiles)
