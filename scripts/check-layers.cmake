# Fails when a source file includes a header from a folder its library may not depend on: the
# layers run base <- textures <- trace <- shapes <- scene <- driver, with accel beside scene
# (above the shapes, below the driver), imagefiles and display rest on base alone, and convert on
# nothing of halvo; the browser's entry point (web/) stands on the driver, as main does.
#   cmake -DSOURCE_DIR=<top of the tree> -P scripts/check-layers.cmake
set(allowed_base base)
set(allowed_textures base textures)
set(allowed_trace base textures trace)
set(allowed_shapes base textures trace shapes)
set(allowed_scene base textures trace shapes scene imagefiles)
set(allowed_accel base textures trace shapes accel)
set(allowed_imagefiles base imagefiles)
set(allowed_display base display)
set(allowed_driver base textures trace shapes scene imagefiles accel display driver)
set(allowed_convert convert)
set(allowed_web base textures trace shapes scene imagefiles accel display driver web)

set(failures "")
foreach(folder base textures trace shapes scene imagefiles accel display driver convert web)
  file(GLOB files ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)
  foreach(file ${files})
    file(STRINGS ${file} includes REGEX "^#include \"[a-z_]+/")
    foreach(line ${includes})
      string(REGEX REPLACE "^#include \"([a-z_]+)/.*" "\\1" used "${line}")
      list(FIND allowed_${folder} ${used} found)
      if(found EQUAL -1)
        file(RELATIVE_PATH name ${SOURCE_DIR} ${file})
        list(APPEND failures "${name}: ${line}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "Headers from a higher layer:\n  ${text}")
endif()
