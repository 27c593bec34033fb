# scripts/make-poly: its coefficients checked against the polynomials they come from, and its
# statements read by the real program.
halvo_test(script_make_poly_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/make_poly_test.cpp
  PROGRAMS halvo)
