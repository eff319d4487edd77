# Quillbyte::quillbyte: the program quillbyte_embed() runs. It runs on the
# build machine, so a cross build inside another project builds it once more,
# with the build machine's own compilers.
if(TARGET Quillbyte::quillbyte)
  return()
endif()
if(NOT CMAKE_CROSSCOMPILING)
  add_executable(Quillbyte::quillbyte ALIAS quillbyte_cli)
elseif(NOT QUILLBYTE_TOP_LEVEL)
  include(ExternalProject)
  set(quillbyte_host_dir ${CMAKE_CURRENT_BINARY_DIR}/host)
  if(CMAKE_HOST_WIN32)
    set(quillbyte_host_program ${quillbyte_host_dir}/bin/quillbyte-cli.exe)
  else()
    set(quillbyte_host_program ${quillbyte_host_dir}/bin/quillbyte)
  endif()
  ExternalProject_Add(quillbyte_host
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${quillbyte_host_dir}/build
    INSTALL_DIR ${quillbyte_host_dir}
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DQUILLBYTE_TESTS=OFF -DCMAKE_INSTALL_PREFIX=<INSTALL_DIR>
    BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --config Release --target quillbyte_cli
    INSTALL_COMMAND ${CMAKE_COMMAND} --install <BINARY_DIR> --config Release --component cli
    BUILD_ALWAYS TRUE
    BUILD_BYPRODUCTS ${quillbyte_host_program})
  add_executable(Quillbyte::quillbyte IMPORTED GLOBAL)
  set_target_properties(Quillbyte::quillbyte PROPERTIES
    IMPORTED_LOCATION ${quillbyte_host_program}
    QUILLBYTE_BUILD_TARGET quillbyte_host)
endif()
