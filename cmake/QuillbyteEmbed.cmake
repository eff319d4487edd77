# quillbyte_embed(): links files into a target as data, each with a C header,
# generated at build time by Quillbyte::quillbyte.
#
#   quillbyte_embed(<target> FILES <file>... [ALIGN <n>] [READ_ONLY]
#                   [ZERO_TERMINATE] [TARGET <quillbyte-target>])
#
# For each file the label is its name with every '.' and ' ' made '_'
# (logo.png -> logo_png); <label>.h declares `extern const unsigned char
# <label>[]` and `<label>_size`. Objects and headers go to
# <binary dir>/quillbyte_embed/<target>/, which is put on <target>'s include
# path. TARGET defaults to what the project's toolchain builds for
# (quillbyte_target_for()).

# The functions keep the policies they are defined under, whatever the
# including project asks for.
cmake_policy(PUSH)
cmake_policy(VERSION 3.14)

# The list of targets beside this file, the one the program's own table is
# checked against when it is built (a global property: the functions below
# may be called from any folder of the project).
set_property(GLOBAL PROPERTY QUILLBYTE_TARGET_LIST "${CMAKE_CURRENT_LIST_DIR}/quillbyte-targets.txt")

# quillbyte_targets(<var>): every target the program writes objects for. (A
# function, not a variable: the caller may be in any folder of the project.)
function(quillbyte_targets var)
  get_property(list_file GLOBAL PROPERTY QUILLBYTE_TARGET_LIST)
  file(STRINGS "${list_file}" lines REGEX "^[^#]")
  set(names "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE " .*" "" name "${line}")
    list(APPEND names "${name}")
  endforeach()
  set(${var} ${names} PARENT_SCOPE)
endfunction()

# _quillbyte_target_format(<var> <target>): the object format of a listed
# target (coff, elf, macho, wasm).
function(_quillbyte_target_format var target)
  get_property(list_file GLOBAL PROPERTY QUILLBYTE_TARGET_LIST)
  file(STRINGS "${list_file}" lines REGEX "^${target} ")
  string(REGEX REPLACE "^[^ ]+ ([^ ]+) .*" "\\1" format "${lines}")
  set(${var} "${format}" PARENT_SCOPE)
endfunction()

# quillbyte_target_for(<var> <system name> <processor> <pointer size>)
# Sets <var> to the Quillbyte target that objects for this system need, or to
# "" when there is none. The pointer size decides between the 32- and 64-bit
# variant, because the processor name is often the build machine's (a 32-bit
# Visual Studio build on x64 Windows, a 32-bit ARM system on a 64-bit kernel).
# Emscripten and WASI builds get wasm32; bare-metal toolchains (system
# Generic) the bare-metal target of their processor.
function(quillbyte_target_for var system processor pointer_size)
  string(TOLOWER "${processor}" processor)
  set(result "")
  if(system STREQUAL "Emscripten" OR system MATCHES "^WASI")
    if(NOT pointer_size STREQUAL "8")
      set(result wasm32)
    endif()
    set(${var} "${result}" PARENT_SCOPE)
    return()
  endif()
  if(system STREQUAL "Generic")
    if(processor MATCHES "^(arm|thumb|cortex-[mar])" AND NOT pointer_size STREQUAL "8")
      set(result arm-none-eabi)
    elseif(processor MATCHES "^riscv32|^rv32" OR (processor STREQUAL "riscv" AND pointer_size STREQUAL "4"))
      set(result riscv32-none-elf)
    elseif(processor MATCHES "^riscv64|^rv64" OR (processor STREQUAL "riscv" AND pointer_size STREQUAL "8"))
      set(result riscv64-none-elf)
    endif()
    set(${var} "${result}" PARENT_SCOPE)
    return()
  endif()
  set(arch "")
  if(processor MATCHES "^(x86|i[3-6]86|x86_64|amd64|x64|em64t)$")
    if(pointer_size STREQUAL "4")
      set(arch i386)
    elseif(pointer_size STREQUAL "8")
      set(arch x86_64)
    elseif(processor MATCHES "64")
      set(arch x86_64)
    else()
      set(arch i386)
    endif()
  elseif(processor MATCHES "^(aarch64|arm64|arm64e)$")
    if(pointer_size STREQUAL "4")
      set(arch arm)
    else()
      set(arch aarch64)
    endif()
  elseif(processor MATCHES "^arm")
    if(pointer_size STREQUAL "8")
      set(arch aarch64)
    else()
      set(arch arm)
    endif()
  elseif(processor STREQUAL "riscv64" AND NOT pointer_size STREQUAL "4")
    set(arch riscv64)
  elseif(processor MATCHES "^(ppc64le|powerpc64le)$")
    set(arch ppc64le)
  elseif(processor MATCHES "^(ppc64|powerpc64)$")
    if(pointer_size STREQUAL "4")
      set(arch powerpc)
    else()
      set(arch ppc64)
    endif()
  elseif(processor MATCHES "^(ppc|powerpc)$" AND NOT pointer_size STREQUAL "8")
    set(arch powerpc)
  elseif(processor STREQUAL "s390x" AND NOT pointer_size STREQUAL "4")
    set(arch s390x)
  elseif(processor STREQUAL "mips64el" AND NOT pointer_size STREQUAL "4")
    set(arch mips64el)
  elseif(processor MATCHES "^mips(32)?$" AND NOT pointer_size STREQUAL "8")
    set(arch mips)
  endif()

  set(os "")
  if(system STREQUAL "Windows")
    set(os windows)
  elseif(system STREQUAL "Linux")
    set(os linux)
  elseif(system STREQUAL "Darwin")
    set(os macos)
  endif()

  quillbyte_targets(supported)
  if(arch AND os AND "${arch}-${os}" IN_LIST supported)
    set(result "${arch}-${os}")
  endif()
  set(${var} "${result}" PARENT_SCOPE)
endfunction()

# The target for the toolchain of the current project, or a configure error.
function(_quillbyte_toolchain_target var)
  set(processor "${CMAKE_SYSTEM_PROCESSOR}")
  if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
    # Visual Studio and clang-cl name the machine they really build for; the
    # processor variable names the build machine there.
    foreach(lang C CXX)
      if(CMAKE_${lang}_COMPILER_ARCHITECTURE_ID)
        set(processor "${CMAKE_${lang}_COMPILER_ARCHITECTURE_ID}")
        break()
      endif()
    endforeach()
  elseif(CMAKE_SYSTEM_NAME STREQUAL "Darwin" AND CMAKE_OSX_ARCHITECTURES)
    list(LENGTH CMAKE_OSX_ARCHITECTURES count)
    if(count GREATER 1)
      message(FATAL_ERROR
        "quillbyte_embed: a build for several architectures (${CMAKE_OSX_ARCHITECTURES}) "
        "needs one object per architecture; build once per architecture or pass TARGET.")
    endif()
    set(processor "${CMAKE_OSX_ARCHITECTURES}")
  endif()
  # Linux names both byte orders of MIPS64 and PowerPC64 alike (uname -m):
  # the compiler tells which one it builds for.
  string(TOLOWER "${processor}" lower)
  foreach(lang C CXX)
    if(CMAKE_${lang}_BYTE_ORDER STREQUAL "LITTLE_ENDIAN")
      if(lower STREQUAL "mips64")
        set(processor mips64el)
      elseif(lower MATCHES "^(ppc64|powerpc64)$")
        set(processor ppc64le)
      endif()
      break()
    endif()
  endforeach()
  quillbyte_target_for(result "${CMAKE_SYSTEM_NAME}" "${processor}" "${CMAKE_SIZEOF_VOID_P}")
  if(NOT result)
    quillbyte_targets(supported)
    string(REPLACE ";" ", " supported "${supported}")
    if(CMAKE_SIZEOF_VOID_P)
      set(pointers "${CMAKE_SIZEOF_VOID_P}-byte pointers")
    else()
      set(pointers "unknown pointer size")
    endif()
    message(FATAL_ERROR
      "quillbyte_embed: Quillbyte writes no objects for this toolchain "
      "(system '${CMAKE_SYSTEM_NAME}', processor '${processor}', ${pointers}). "
      "Supported targets: ${supported}. Pass TARGET <target> to choose one.")
  endif()
  set(${var} "${result}" PARENT_SCOPE)
endfunction()

function(quillbyte_embed target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "READ_ONLY;ZERO_TERMINATE" "ALIGN;TARGET" "FILES")
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "quillbyte_embed: unknown arguments: ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT TARGET ${target})
    message(FATAL_ERROR "quillbyte_embed: '${target}' is not a target")
  endif()
  get_target_property(type ${target} TYPE)
  get_target_property(imported ${target} IMPORTED)
  if(imported OR NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY)$")
    message(FATAL_ERROR
      "quillbyte_embed: '${target}' is not a program or library built here (it is ${type})")
  endif()
  # The build rules live in this directory, and only targets of this
  # directory see them.
  get_target_property(target_dir ${target} SOURCE_DIR)
  if(NOT target_dir STREQUAL CMAKE_CURRENT_SOURCE_DIR)
    message(FATAL_ERROR
      "quillbyte_embed: call it in ${target_dir}, the folder whose CMakeLists.txt creates '${target}'")
  endif()
  if(NOT ARG_FILES)
    message(FATAL_ERROR "quillbyte_embed: no FILES given for '${target}'")
  endif()
  if(DEFINED ARG_ALIGN AND NOT ARG_ALIGN MATCHES
     "^(1|2|4|8|16|32|64|128|256|512|1024|2048|4096|8192)$")
    message(FATAL_ERROR
      "quillbyte_embed: ALIGN '${ARG_ALIGN}' is not one of 1 2 4 8 16 32 64 128 256 512 1024 2048 4096 8192")
  endif()
  if(ARG_TARGET)
    quillbyte_targets(supported)
    if(NOT ARG_TARGET IN_LIST supported)
      string(REPLACE ";" ", " supported "${supported}")
      message(FATAL_ERROR
        "quillbyte_embed: unknown TARGET '${ARG_TARGET}'. Supported targets: ${supported}.")
    endif()
    set(quillbyte_target ${ARG_TARGET})
  else()
    _quillbyte_toolchain_target(quillbyte_target)
  endif()
  if(NOT TARGET Quillbyte::quillbyte)
    message(FATAL_ERROR
      "quillbyte_embed: no Quillbyte::quillbyte program; use find_package(Quillbyte) "
      "or add Quillbyte's source with add_subdirectory() first")
  endif()

  # The program, and what to depend on so that a new build of it regenerates
  # every object.
  set(tool "$<TARGET_FILE:Quillbyte::quillbyte>")
  get_target_property(tool_target Quillbyte::quillbyte ALIASED_TARGET)
  get_target_property(tool_build Quillbyte::quillbyte QUILLBYTE_BUILD_TARGET)
  if(tool_target)
    set(tool_depends ${tool_target})
  else()
    set(tool_depends "${tool}")
  endif()
  if(tool_build)
    # Built by another step of this build (a cross build's own copy for the
    # build machine): order it first; the file dependency above catches changes.
    add_dependencies(${target} ${tool_build})
  endif()

  set(options -t ${quillbyte_target})
  if(DEFINED ARG_ALIGN)
    list(APPEND options -a ${ARG_ALIGN})
  endif()
  if(ARG_READ_ONLY)
    list(APPEND options -r)
  endif()
  if(ARG_ZERO_TERMINATE)
    list(APPEND options -z)
  endif()
  if(quillbyte_target STREQUAL "i386-windows")
    # Data has no exception handlers: the module is SafeSEH-compatible, and
    # saying so lets linkers that insist on it (lld-link, link /SAFESEH) take it.
    list(APPEND options --safeseh)
  endif()
  _quillbyte_target_format(format ${quillbyte_target})
  if(format STREQUAL "coff")
    set(object_suffix .obj)
    # The build needs only the object and the C header.
    list(APPEND options --no-include)
  else()
    set(object_suffix .o)
  endif()

  set(out_dir "${CMAKE_CURRENT_BINARY_DIR}/quillbyte_embed/${target}")
  file(MAKE_DIRECTORY "${out_dir}")
  set(objects "")
  set(headers "")
  foreach(file IN LISTS ARG_FILES)
    get_filename_component(path "${file}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    get_filename_component(name "${path}" NAME)
    string(REPLACE "." "_" label "${name}")
    string(REPLACE " " "_" label "${label}")
    if(NOT label MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
      message(FATAL_ERROR
        "quillbyte_embed: '${file}' gives the label '${label}', which is not a C name; "
        "rename the file to letters, digits, '_', '.' and ' '")
    endif()
    # One folder holds every file of the target, and some file systems do
    # not tell upper from lower case: a label may be used once.
    string(TOLOWER "${label}" key)
    get_target_property(earlier ${target} QUILLBYTE_EMBEDDED_${key})
    if(earlier STREQUAL path)
      message(FATAL_ERROR "quillbyte_embed: '${path}' is embedded in '${target}' twice")
    elseif(earlier)
      message(FATAL_ERROR
        "quillbyte_embed: '${earlier}' and '${path}' would both be embedded in '${target}' "
        "under the label '${label}'; rename one of them")
    endif()
    set_property(TARGET ${target} PROPERTY QUILLBYTE_EMBEDDED_${key} "${path}")

    set(object "${out_dir}/${label}${object_suffix}")
    set(header "${out_dir}/${label}.h")
    add_custom_command(
      OUTPUT "${object}" "${header}"
      COMMAND "${tool}" ${options} -m "${label}${object_suffix}" -l "${label}" -H "${label}.h" "${path}"
      DEPENDS "${path}" ${tool_depends}
      WORKING_DIRECTORY "${out_dir}"
      COMMENT "Embedding ${name} in ${target} (${quillbyte_target})"
      VERBATIM)
    list(APPEND objects "${object}")
    list(APPEND headers "${header}")
  endforeach()

  set_source_files_properties(${objects} PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
  set_source_files_properties(${headers} PROPERTIES HEADER_FILE_ONLY TRUE GENERATED TRUE)
  target_sources(${target} PRIVATE ${objects} ${headers})
  target_include_directories(${target} PRIVATE "${out_dir}")
endfunction()

cmake_policy(POP)
