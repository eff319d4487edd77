# What `cmake --install` puts under the prefix: the programs (installed by
# their own folders), the CMake package that finds the command-line program
# and brings quillbyte_embed(), the README and the license; on Linux and macOS
# also the manual page, the copyright file and the changelog in the forms
# Debian asks for, the toolchain files and the examples.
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

list(TRANSFORM QUILLBYTE_PACKAGE_MODULES REPLACE "(.+)" "cmake/\\1.cmake"
  OUTPUT_VARIABLE quillbyte_module_files)
# The keyword and reserved name lists go beside the modules, which read them
# from there.
install(FILES
  ${CMAKE_CURRENT_BINARY_DIR}/QuillbyteConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/QuillbyteConfigVersion.cmake
  ${quillbyte_module_files}
  core/c_keywords.txt
  core/reserved_names.txt
  cmake/quillbyte-targets.txt
  DESTINATION ${QUILLBYTE_PACKAGE_DIR} COMPONENT cmake)
install(FILES README.md LICENSE
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/quillbyte COMPONENT docs)
# The manual's pages, where the README's links expect them.
file(GLOB quillbyte_manual_pages CONFIGURE_DEPENDS doc/*.md)
install(FILES ${quillbyte_manual_pages}
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/quillbyte/doc COMPONENT docs)
if(WIN32)
  return()
endif()

# The changelog's newest entry names the version, which must be the
# project's, and the maintainer, whom the Debian package names too.
file(STRINGS doc/changelog quillbyte_changelog_top LIMIT_COUNT 1)
if(NOT quillbyte_changelog_top MATCHES "^quillbyte \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "doc/changelog begins with '${quillbyte_changelog_top}', "
    "not with an entry for version ${PROJECT_VERSION}")
endif()
file(STRINGS doc/changelog quillbyte_changelog_trailer REGEX "^ -- " LIMIT_COUNT 1)
string(REGEX REPLACE "^ -- (.*>)  .*" "\\1" QUILLBYTE_MAINTAINER "${quillbyte_changelog_trailer}")

# The copyright file in Debian's machine-readable format, from LICENSE.
file(READ LICENSE quillbyte_license)
if(NOT quillbyte_license MATCHES "^MIT License\n\nCopyright \\(c\\) ([^\n]+)\n\n(.*)$")
  message(FATAL_ERROR "LICENSE is not the MIT license text that the copyright file quotes")
endif()
set(quillbyte_holders "${CMAKE_MATCH_1}")
string(STRIP "${CMAKE_MATCH_2}" quillbyte_license)
string(REGEX REPLACE "\n\n" "\n.\n" quillbyte_license "${quillbyte_license}")
string(REGEX REPLACE "\n" "\n " quillbyte_license "${quillbyte_license}")
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/doc/copyright CONTENT [[
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Quillbyte
Upstream-Contact: ${QUILLBYTE_MAINTAINER}

Files: *
Copyright: ${quillbyte_holders}
License: Expat
 ${quillbyte_license}
]])

# The manual page and the changelog compressed (gzip -n: no name or time in
# the file, so that the same text always gives the same bytes).
find_program(QUILLBYTE_GZIP gzip)
set(quillbyte_man_page doc/quillbyte.1)
set(quillbyte_changelog doc/changelog)
if(QUILLBYTE_GZIP)
  foreach(document quillbyte.1 changelog)
    add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/doc/${document}.gz
      COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/doc/${document}
        ${CMAKE_CURRENT_BINARY_DIR}/doc/${document}
      COMMAND ${QUILLBYTE_GZIP} -9nf ${CMAKE_CURRENT_BINARY_DIR}/doc/${document}
      DEPENDS ${PROJECT_SOURCE_DIR}/doc/${document}
      VERBATIM)
  endforeach()
  add_custom_target(quillbyte_documents ALL DEPENDS
    ${CMAKE_CURRENT_BINARY_DIR}/doc/quillbyte.1.gz ${CMAKE_CURRENT_BINARY_DIR}/doc/changelog.gz)
  set(quillbyte_man_page ${CMAKE_CURRENT_BINARY_DIR}/doc/quillbyte.1.gz)
  set(quillbyte_changelog ${CMAKE_CURRENT_BINARY_DIR}/doc/changelog.gz)
endif()
install(FILES ${quillbyte_man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT man)
install(FILES ${quillbyte_changelog} ${CMAKE_CURRENT_BINARY_DIR}/doc/copyright
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/quillbyte COMPONENT docs)

# What the README's examples use: the mingw-w64 toolchain files and the
# example projects.
install(FILES cmake/i686-w64-mingw32.cmake cmake/x86_64-w64-mingw32.cmake
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/quillbyte/toolchains COMPONENT examples)
install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/quillbyte/examples
  COMPONENT examples)
