# What `cmake --install build --prefix P` puts where, and the Debian package `cpack -G DEB` makes
# of the same files:
#   bin/halvo, bin/dat2hlv
#   share/halvo/include   the include files and the pictures the example scenes use; an installed
#                         halvo looks there last for a file it does not find elsewhere
#   share/halvo/scenes    the example scenes
#   share/halvo/gallery   their pictures, 640 x 480 PNG
#   share/man/man1        halvo.1 and dat2hlv.1
#   share/doc/halvo       README, LICENSE, CHANGELOG and docs/ (its gallery/ pointing at the one
#                         above)
set(halvo_share ${CMAKE_INSTALL_DATADIR}/halvo)

install(TARGETS halvo dat2hlv RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY scenes/include/ DESTINATION ${halvo_share}/include)
file(GLOB halvo_example_scenes ${PROJECT_SOURCE_DIR}/scenes/*.dat)
install(FILES ${halvo_example_scenes} DESTINATION ${halvo_share}/scenes)
install(DIRECTORY docs/gallery/ DESTINATION ${halvo_share}/gallery FILES_MATCHING PATTERN "*.png")
install(FILES docs/man/halvo.1 docs/man/dat2hlv.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md LICENSE CHANGELOG.md docs/language.md docs/dat2hlv.md
              docs/architecture.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The language reference shows the gallery's pictures by the relative name gallery/NAME.png.
file(RELATIVE_PATH halvo_gallery_link /${CMAKE_INSTALL_DOCDIR} /${halvo_share}/gallery)
install(CODE "
  set(halvo_docs \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DOCDIR}\")
  file(MAKE_DIRECTORY \"\${halvo_docs}\")
  file(CREATE_LINK \"${halvo_gallery_link}\" \"\${halvo_docs}/gallery\" SYMBOLIC)
")

set(CPACK_PACKAGE_NAME halvo)
set(CPACK_PACKAGE_VENDOR "The halvo developers")
set(CPACK_PACKAGE_CONTACT "The halvo developers <halvo@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "ray tracer of the classic halvo scene language, and its scene converter")
set(CPACK_PACKAGE_DESCRIPTION
    "halvo traces pictures of scenes written in its scene description language (spheres, planes,
quadrics, polynomial surfaces, bicubic patches, height fields, constructive solid geometry,
procedural textures and picture maps) and writes them as Targa, PNG, dump or raw files. It renders
on every core, and across processes under mpirun. dat2hlv rewrites a scene into the block
language of version 1.0.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
# The C library and the maths library are linked shared; the rest is linked in or loaded only
# when wanted (SDL2 for option d's window, Open MPI under mpirun).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libsdl2-2.0-0, openmpi-bin")
include(CPack)
