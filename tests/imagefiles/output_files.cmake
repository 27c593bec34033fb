halvo_test(imagefiles_output_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/output_bytes_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/output_readback_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/output_mend_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/output_netpbm_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/output_formats_test.cpp
  LIBS halvo_imagefiles)
# The PNG family: its chunks, outside decoders, read-back, resuming a file cut at every byte.
halvo_test(imagefiles_png_output_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/output_png_test.cpp
  LIBS halvo_imagefiles)
