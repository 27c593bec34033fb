# The texture tests' long constants worked out again by the independent evaluation in Python.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  add_test(NAME Oracle.TextureConstantsAgreeWithTheFormulas
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/check_constants.py)
else()
  message(STATUS "No Python 3: the texture constants are not checked against tests/oracle/")
endif()
