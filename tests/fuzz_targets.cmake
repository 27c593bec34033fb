# The libFuzzer programs (a build with HALVO_FUZZ=ON, see scripts/fuzz-build): each links the
# libraries its target reaches, built with the fuzzer's coverage, and libFuzzer's main.
# halvo_fuzz(NAME SOURCE LIBS... [DEFINES ...])
function(halvo_fuzz name source)
  cmake_parse_arguments(F "" "" "LIBS;DEFINES" ${ARGN})
  add_executable(${name} ${PROJECT_SOURCE_DIR}/${source})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_compile_definitions(${name} PRIVATE ${F_DEFINES})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)
endfunction()

find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
halvo_fuzz(fuzz_scene tests/scene/fuzz_scene.cpp LIBS halvo_scene DEFINES HALVO_FUZZ_PARSER)
halvo_fuzz(fuzz_render tests/scene/fuzz_scene.cpp LIBS halvo_driver Threads::Threads
           DEFINES HALVO_FUZZ_PARSER HALVO_FUZZ_RENDER)
halvo_fuzz(fuzz_resume tests/driver/resume_fuzz.cpp LIBS halvo_driver Threads::Threads ZLIB::ZLIB)
halvo_fuzz(fuzz_dat2hlv tests/convert/dat2hlv_fuzz.cpp LIBS dat2hlv_convert)
set(reader_number 0)
foreach(reader iff gif dump png png-resume)
  halvo_fuzz(fuzz_picture_${reader} tests/imagefiles/picture_fuzz.cpp LIBS halvo_imagefiles
             ZLIB::ZLIB DEFINES HALVO_FUZZ_READER=${reader_number})
  math(EXPR reader_number "${reader_number} + 1")
endforeach()
