# Our own PNG reader (the browser build's, which has no libpng). The PNG picture suite and the
# limits suite run again against it, through a copy of the picture files' library that reads PNG
# with it (their tests named Own_Png.*), and a suite compares it with libpng on files of every
# kind that ImageMagick and netpbm write.
file(GLOB halvo_own_png_sources ${PROJECT_SOURCE_DIR}/imagefiles/*.cpp)
list(REMOVE_ITEM halvo_own_png_sources ${PROJECT_SOURCE_DIR}/imagefiles/picture_png.cpp)
find_package(ZLIB REQUIRED)
add_library(halvo_imagefiles_own_png STATIC ${halvo_own_png_sources})
target_link_libraries(halvo_imagefiles_own_png PUBLIC halvo_base PRIVATE ZLIB::ZLIB)
add_executable(imagefiles_own_png_picture_tests
  ${CMAKE_CURRENT_LIST_DIR}/picture_png_test.cpp ${CMAKE_CURRENT_LIST_DIR}/picture_limit_test.cpp)
target_link_libraries(imagefiles_own_png_picture_tests PRIVATE halvo_imagefiles_own_png
                      halvo_test_support GTest::gtest_main)
gtest_discover_tests(imagefiles_own_png_picture_tests TEST_PREFIX Own_Png. DISCOVERY_TIMEOUT 60
                     PROPERTIES TIMEOUT 300)

halvo_test(imagefiles_png_decoder_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/png_decoder_test.cpp
  LIBS halvo_imagefiles)
