# Quillbyte::quillbyte: the program quillbyte_embed() runs. It runs on the
# build machine. Inside another project it is the project's own quillbyte_cli
# target when that is built for this machine in one configuration; in a cross
# build, or with a generator of several configurations, it is built once more
# on its own, with the build machine's compilers in Release, so that every
# configuration uses the same program and a change of configuration embeds
# nothing again.
if(TARGET Quillbyte::quillbyte)
  return()
endif()
get_property(quillbyte_multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
if(QUILLBYTE_TOP_LEVEL OR (NOT CMAKE_CROSSCOMPILING AND NOT quillbyte_multi_config))
  if(NOT CMAKE_CROSSCOMPILING)
    add_executable(Quillbyte::quillbyte ALIAS quillbyte_cli)
  endif()
  return()
endif()

set(quillbyte_host_dir ${CMAKE_CURRENT_BINARY_DIR}/host)
if(CMAKE_HOST_WIN32)
  set(quillbyte_host_program ${quillbyte_host_dir}/bin/quillbyte-cli.exe)
else()
  set(quillbyte_host_program ${quillbyte_host_dir}/bin/quillbyte)
endif()

# Configured now, once; its own build notices later changes of its files.
# The compilers and flags of the environment are the project's (often a
# cross toolchain's), not the build machine's: they are left out.
if(CMAKE_GENERATOR STREQUAL "Ninja Multi-Config")
  set(quillbyte_host_generator Ninja)
else()
  set(quillbyte_host_generator ${CMAKE_GENERATOR})
endif()
if(NOT EXISTS ${quillbyte_host_dir}/build/CMakeCache.txt)
  message(STATUS "Configuring Quillbyte for the build machine in ${quillbyte_host_dir}/build")
  set(quillbyte_host_args -S ${PROJECT_SOURCE_DIR} -B ${quillbyte_host_dir}/build
    -G ${quillbyte_host_generator} -DCMAKE_BUILD_TYPE=Release -DQUILLBYTE_TESTS=OFF
    -DQUILLBYTE_INSTALL=ON)
  if(CMAKE_MAKE_PROGRAM AND quillbyte_host_generator MATCHES "Ninja|Makefiles")
    list(APPEND quillbyte_host_args -DCMAKE_MAKE_PROGRAM=${CMAKE_MAKE_PROGRAM})
  endif()
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env --unset=CC --unset=CXX --unset=CFLAGS --unset=CXXFLAGS
      --unset=LDFLAGS --unset=CPPFLAGS ${CMAKE_COMMAND} ${quillbyte_host_args}
    RESULT_VARIABLE quillbyte_host_status
    OUTPUT_VARIABLE quillbyte_host_log ERROR_VARIABLE quillbyte_host_log)
  if(NOT quillbyte_host_status EQUAL 0)
    file(REMOVE_RECURSE ${quillbyte_host_dir}/build)
    message(FATAL_ERROR
      "Quillbyte: configuring the program for the build machine failed:\n${quillbyte_host_log}")
  endif()
endif()

# Built when any file it is made of is newer than the last build; the program
# is written only when the build changed it, so the objects made with it are
# made again only then.
file(GLOB_RECURSE quillbyte_host_sources ${PROJECT_SOURCE_DIR}/core/* ${PROJECT_SOURCE_DIR}/cli/*)
add_custom_command(
  OUTPUT ${quillbyte_host_dir}/built.stamp
  BYPRODUCTS ${quillbyte_host_program}
  COMMAND ${CMAKE_COMMAND} --build ${quillbyte_host_dir}/build --config Release
    --target quillbyte_cli
  COMMAND ${CMAKE_COMMAND} --install ${quillbyte_host_dir}/build --config Release
    --component cli --prefix ${quillbyte_host_dir}
  COMMAND ${CMAKE_COMMAND} -E touch ${quillbyte_host_dir}/built.stamp
  DEPENDS ${quillbyte_host_sources} ${PROJECT_SOURCE_DIR}/CMakeLists.txt
  COMMENT "Building Quillbyte for the build machine"
  VERBATIM)
add_custom_target(quillbyte_host DEPENDS ${quillbyte_host_dir}/built.stamp)
add_executable(Quillbyte::quillbyte IMPORTED GLOBAL)
set_target_properties(Quillbyte::quillbyte PROPERTIES
  IMPORTED_LOCATION ${quillbyte_host_program}
  QUILLBYTE_BUILD_TARGET quillbyte_host)
