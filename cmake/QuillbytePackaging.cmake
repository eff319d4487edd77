# Release archives, made by `cpack` in a build folder (scripts/package.sh
# makes all of them):
#   Windows build: quillbyte-<version>-windows-x86.zip (32-bit) or
#                  quillbyte-<version>-windows-x64.zip   both programs, the CMake
#                  package, README, license
#   Linux build:   quillbyte-<version>-linux-x86_64.tar.gz and quillbyte_<version>_amd64.deb
#                  the command-line program, CMake package, manual page, bash
#                  completion, README, license, copyright, changelog, toolchain
#                  files and examples
# Built again from the same commit, each archive is the same bytes
# (cmake/QuillbyteCPack.cmake).
set(CPACK_PACKAGE_NAME quillbyte)
set(CPACK_PACKAGE_VENDOR "the Quillbyte developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Turns any file into an object module that programs link")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_STRIP_FILES ON)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/QuillbyteCPack.cmake)
set(CPACK_QUILLBYTE_SOURCE_DIR ${PROJECT_SOURCE_DIR})

if(WIN32)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(quillbyte_arch x64)
  else()
    set(quillbyte_arch x86)
  endif()
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME quillbyte-${PROJECT_VERSION}-windows-${quillbyte_arch})
  # What a Windows user runs: the two programs, their documents and the CMake
  # package that finds quillbyte-cli.exe.
  set(CPACK_INSTALL_CMAKE_PROJECTS "")
  foreach(component cli gui docs cmake)
    list(APPEND CPACK_INSTALL_CMAKE_PROJECTS ${CMAKE_BINARY_DIR} ${PROJECT_NAME} ${component} /)
  endforeach()
else()
  string(TOLOWER "${CMAKE_SYSTEM_NAME}" quillbyte_system)
  set(CPACK_GENERATOR TGZ)
  set(CPACK_PACKAGE_FILE_NAME
    quillbyte-${PROJECT_VERSION}-${quillbyte_system}-${CMAKE_SYSTEM_PROCESSOR})
  find_program(QUILLBYTE_DPKG dpkg)
  if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND QUILLBYTE_DPKG)
    execute_process(COMMAND ${QUILLBYTE_DPKG} --print-architecture
      OUTPUT_VARIABLE quillbyte_deb_arch OUTPUT_STRIP_TRAILING_WHITESPACE)
    list(APPEND CPACK_GENERATOR DEB)
    set(CPACK_DEBIAN_FILE_NAME quillbyte_${PROJECT_VERSION}_${quillbyte_deb_arch}.deb)
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${quillbyte_deb_arch})
    set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUILLBYTE_MAINTAINER}")
    set(CPACK_DEBIAN_PACKAGE_SECTION devel)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    # The summary above is the first line; this is the rest.
    set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
      "quillbyte writes the bytes of a file as data under one symbol in an object\n\
module for Windows (COFF), Linux (ELF) or macOS (Mach-O), with a C header.\n\
The CMake package embeds files in a target with quillbyte_embed().")
  endif()
endif()

include(CPack)
