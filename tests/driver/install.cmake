# Installing: cmake --install into a temporary prefix and a render from there with no -l, the
# Debian package cpack makes, installed into a scratch root, and the manual pages as groff reads
# them.
halvo_test(driver_install_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/install_test.cpp
  PROGRAMS halvo dat2hlv)
target_compile_definitions(driver_install_tests PRIVATE
  CMAKE_PROGRAM="${CMAKE_COMMAND}" CPACK_PROGRAM="${CMAKE_CPACK_COMMAND}"
  BUILD_DIR="${PROJECT_BINARY_DIR}" PROJECT_VERSION="${PROJECT_VERSION}")
