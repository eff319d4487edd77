# What `cmake --install` puts under the prefix: the programs (installed by
# their own folders), the CMake package that finds the command-line program
# and brings quillbyte_embed(), the README, the license and the manual page.
include(CMakePackageConfigHelpers)

set(QUILLBYTE_PACKAGE_DIR lib/cmake/Quillbyte)

# The file name of the installed program, as its target names it.
set(QUILLBYTE_CLI_FILE_NAME "$<TARGET_FILE_NAME:quillbyte_cli>")
configure_package_config_file(cmake/QuillbyteConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/QuillbyteConfig.cmake.in
  INSTALL_DESTINATION ${QUILLBYTE_PACKAGE_DIR})
file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/QuillbyteConfig.cmake
  INPUT ${CMAKE_CURRENT_BINARY_DIR}/QuillbyteConfig.cmake.in)
# The package is a program for the build machine: a project of any pointer
# size (a 32-bit cross build, say) may use it.
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/QuillbyteConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)

install(FILES
  ${CMAKE_CURRENT_BINARY_DIR}/QuillbyteConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/QuillbyteConfigVersion.cmake
  cmake/QuillbyteEmbed.cmake
  cmake/QuillbyteResources.cmake
  cmake/quillbyte-targets.txt
  DESTINATION ${QUILLBYTE_PACKAGE_DIR} COMPONENT cmake)
install(FILES README.md LICENSE
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/quillbyte COMPONENT docs)
install(FILES doc/quillbyte.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT man)
