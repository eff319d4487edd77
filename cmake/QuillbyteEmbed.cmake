# quillbyte_embed(): links files into a target as data, each with a C header,
# generated at build time by Quillbyte::quillbyte.
#
#   quillbyte_embed(<target> FILES <file>... [LABEL <name>] [PREFIX <prefix>]
#                   [ALIGN <n>] [READ_ONLY|WRITABLE] [ZERO_TERMINATE]
#                   [END_SYMBOL] [VISIBILITY hidden|default]
#                   [TARGET <quillbyte-target>] [FILE_SET <name>])
#
# Each file's data is a symbol <label> with <label>.h declaring it and
# <label>_size. LABEL names the one file of a call; otherwise the label is
# made from PREFIX and the file name by the C-name rule (_quillbyte_c_name).
# The data is read-only and hidden from other modules unless asked otherwise.
# Objects and headers go to <binary dir>/quillbyte_embed/<target>/, which is on
# <target>'s include path (and its users' for a static or object library).
# TARGET defaults to what the project's toolchain builds for
# (quillbyte_target_for()).
# The target's properties QUILLBYTE_OBJECTS and QUILLBYTE_HEADERS list what the
# calls made, for install(FILES); FILE_SET (CMake 3.23 and later) also puts the
# headers in a header file set of that name, which install(TARGETS ... FILE_SET
# <name> DESTINATION <dir>) installs and puts on the installed include path.
# An object library hands its data objects to what links it, in the build
# tree; quillbyte_install_objects() installs them and does the same for the
# installed target.

# The functions keep the policies they are defined under, whatever the
# including project asks for.
cmake_policy(PUSH)
cmake_policy(VERSION 3.14)

# The list of targets beside this file, the one the program's own table is
# made from when it is built (a global property: the functions below may be
# called from any folder of the project).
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

# _quillbyte_target_facts(<prefix> <target>): what the list says of a listed
# target, in <prefix>_format (coff, elf, macho, wasm), <prefix>_suffix (the
# module's), <prefix>_safeseh (yes, no), <prefix>_outputs (masm, header, -)
# and <prefix>_float (the float ABIs, the default first; - for none).
function(_quillbyte_target_facts prefix target)
  get_property(list_file GLOBAL PROPERTY QUILLBYTE_TARGET_LIST)
  file(STRINGS "${list_file}" lines REGEX "^${target} ")
  string(REGEX REPLACE " +" ";" words "${lines}")
  list(LENGTH words count)
  if(count LESS 8)
    message(FATAL_ERROR "${list_file} does not list the target '${target}'")
  endif()
  set(n 1)
  foreach(fact format machine suffix safeseh outputs float)
    list(GET words ${n} word)
    set(${prefix}_${fact} "${word}" PARENT_SCOPE)
    math(EXPR n "${n} + 1")
  endforeach()
endfunction()

# _quillbyte_target_format(<var> <target>): the object format of a listed
# target (coff, elf, macho, wasm).
function(_quillbyte_target_format var target)
  _quillbyte_target_facts(fact ${target})
  set(${var} "${fact_format}" PARENT_SCOPE)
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


# _quillbyte_read_list(<property> <file> <what>): one of the program's own
# lists of names (one a line), installed beside these modules (in the source
# tree in core/), into the global <property>. Called while a module is read,
# where the modules' folder is known; a list read before stays.
function(_quillbyte_read_list property file what)
  foreach(list "${CMAKE_CURRENT_LIST_DIR}/${file}" "${CMAKE_CURRENT_LIST_DIR}/../core/${file}")
    if(EXISTS "${list}")
      file(STRINGS "${list}" words REGEX "^[A-Za-z_]")
      string(REGEX REPLACE "[ \t\r]+" "" words "${words}")
      set_property(GLOBAL PROPERTY ${property} "${words}")
      break()
    endif()
  endforeach()
  get_property(words GLOBAL PROPERTY ${property})
  if(NOT words)
    message(FATAL_ERROR
      "Quillbyte: the list of ${what} is missing (${file} beside ${CMAKE_CURRENT_LIST_FILE})")
  endif()
endfunction()

# The C and C++ keywords, which no label may be.
_quillbyte_read_list(QUILLBYTE_C_KEYWORDS c_keywords.txt "C keywords")

# _quillbyte_c_name(<var> <text>): the label a file name gives. Every byte
# that is not an ASCII letter, digit or '_' becomes '_' (so a UTF-8 letter of
# two bytes gives two); a leading digit gets a '_' before it; a C or C++
# keyword, or "main", gets a '_' after it. app-icon.png -> app_icon_png,
# 1.txt -> _1_txt, int -> int_.
function(_quillbyte_c_name var text)
  string(REGEX REPLACE "[^A-Za-z0-9_]" "_" name "${text}")
  if(name MATCHES "^[0-9]")
    set(name "_${name}")
  endif()
  get_property(keywords GLOBAL PROPERTY QUILLBYTE_C_KEYWORDS)
  if(name STREQUAL "main" OR name IN_LIST keywords)
    set(name "${name}_")
  endif()
  set(${var} "${name}" PARENT_SCOPE)
endfunction()

# _quillbyte_c_name_problem(<var> <text>): why <text> cannot be a label, or "".
function(_quillbyte_c_name_problem var text)
  get_property(keywords GLOBAL PROPERTY QUILLBYTE_C_KEYWORDS)
  if(NOT text MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
    set(problem "is not a C name (ASCII letters, digits and '_', no digit first)")
  elseif(text IN_LIST keywords)
    set(problem "is a C or C++ keyword")
  elseif(text STREQUAL "main")
    set(problem "is the name of the program's entry point")
  else()
    set(problem "")
  endif()
  set(${var} "${problem}" PARENT_SCOPE)
endfunction()

# _quillbyte_embedded_path(<var> <file>): the file a FILES entry names, found
# as add_custom_command(DEPENDS) finds it: a relative name that is the OUTPUT
# of a custom command of this folder is in the binary folder, any other is in
# the source folder. A file that is neither there nor made by a custom command
# is a configure error naming it; the check waits for the end of the folder's
# CMakeLists.txt, so the command that makes it may come later.
function(_quillbyte_embedded_path var file target)
  if(IS_ABSOLUTE "${file}")
    get_filename_component(path "${file}" ABSOLUTE)
    set(places "${path}")
  else()
    get_filename_component(built "${file}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
    get_filename_component(path "${file}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    get_source_file_property(generated "${built}" GENERATED)
    if(generated OR NOT EXISTS "${path}")
      set(places "${path}' nor as '${built}")
      set(path "${built}")
    endif()
  endif()
  get_source_file_property(generated "${path}" GENERATED)
  if(NOT generated AND NOT EXISTS "${path}")
    set(message "quillbyte_embed: '${file}' for '${target}' does not exist: not as '${places}', \
and no custom command of ${CMAKE_CURRENT_SOURCE_DIR} makes it")
    if(COMMAND cmake_language)
      # A deferred call's arguments are read when it runs: write them out now.
      cmake_language(EVAL CODE
        "cmake_language(DEFER CALL _quillbyte_check_made [==[${path}]==] [==[${message}]==])")
    else()
      message(FATAL_ERROR "${message}")
    endif()
  endif()
  set(${var} "${path}" PARENT_SCOPE)
endfunction()

function(_quillbyte_check_made path message)
  get_source_file_property(generated "${path}" GENERATED)
  if(NOT generated AND NOT EXISTS "${path}")
    message(FATAL_ERROR "${message}")
  endif()
endfunction()

# _quillbyte_target_and_tool(<what> <TARGET argument>): sets, in the caller,
# quillbyte_target (the TARGET given, else what the toolchain builds for), tool
# (the command that runs the program: the program, after the emulator the
# package names for it if any), tool_depends (what a command that runs it depends on, so that
# a new build of the program runs the command again) and tool_build (the
# target that builds the program in this build, if any). <what> starts the
# messages.
function(_quillbyte_target_and_tool what target)
  if(target)
    quillbyte_targets(supported)
    if(NOT target IN_LIST supported)
      string(REPLACE ";" ", " supported "${supported}")
      message(FATAL_ERROR "${what}: unknown TARGET '${target}'. Supported targets: ${supported}.")
    endif()
  else()
    _quillbyte_toolchain_target(target)
  endif()
  if(NOT TARGET Quillbyte::quillbyte)
    message(FATAL_ERROR
      "${what}: no Quillbyte::quillbyte program; use find_package(Quillbyte) "
      "or add Quillbyte's source with add_subdirectory() first")
  endif()
  set(tool "$<TARGET_FILE:Quillbyte::quillbyte>")
  get_target_property(tool_target Quillbyte::quillbyte ALIASED_TARGET)
  get_target_property(tool_build Quillbyte::quillbyte QUILLBYTE_BUILD_TARGET)
  if(NOT tool_target)
    set(tool_target "${tool}")
  endif()
  # A program this machine runs through an emulator (the Windows archive's
  # under Wine): the command is the emulator's, the program its argument.
  get_target_property(tool_emulator Quillbyte::quillbyte QUILLBYTE_EMULATOR)
  if(tool_emulator)
    set(tool ${tool_emulator} "${tool}")
  endif()
  set(quillbyte_target ${target} PARENT_SCOPE)
  set(tool "${tool}" PARENT_SCOPE)
  set(tool_depends "${tool_target}" PARENT_SCOPE)
  set(tool_build "${tool_build}" PARENT_SCOPE)
endfunction()

# _quillbyte_float_abi(<var> <quillbyte target>): for the targets that offer a
# choice of float ABIs (ARM and RISC-V, whose linkers refuse to mix them), the
# float ABI the build's C (or C++) compiler uses with its flags, as
# --float-abi spells it; "" for other targets or where the compiler does not
# say (the target's default applies then).
function(_quillbyte_float_abi var quillbyte_target)
  set(${var} "" PARENT_SCOPE)
  _quillbyte_target_facts(fact ${quillbyte_target})
  if(fact_float STREQUAL "-")
    return()
  endif()
  set(compiler "")
  foreach(lang C CXX)
    if(CMAKE_${lang}_COMPILER AND CMAKE_${lang}_COMPILER_ID MATCHES "GNU|Clang")
      set(compiler "${CMAKE_${lang}_COMPILER}")
      separate_arguments(flags NATIVE_COMMAND "${CMAKE_${lang}_FLAGS}")
      if(CMAKE_${lang}_COMPILER_TARGET)
        list(PREPEND flags "--target=${CMAKE_${lang}_COMPILER_TARGET}")
      endif()
      break()
    endif()
  endforeach()
  if(NOT compiler)
    return()
  endif()
  # The compiler's predefined macros name its calling convention.
  set(probe "${CMAKE_BINARY_DIR}/CMakeFiles/quillbyte_float_abi.c")
  file(WRITE "${probe}" "")
  execute_process(COMMAND "${compiler}" ${flags} -dM -E "${probe}"
    OUTPUT_VARIABLE macros RESULT_VARIABLE status ERROR_QUIET)
  if(NOT status EQUAL 0)
    return()
  endif()
  if(macros MATCHES "#define (__ARM_PCS_VFP|__riscv_float_abi_double) ")
    set(${var} hard PARENT_SCOPE)
  elseif(macros MATCHES "#define __riscv_float_abi_single ")
    set(${var} single PARENT_SCOPE)
  elseif(macros MATCHES "#define (__ARM_PCS|__riscv_float_abi_soft) ")
    set(${var} soft PARENT_SCOPE)
  endif()
endfunction()

# _quillbyte_file_set_check(<what> <FILE_SET argument>): a file set needs
# CMake 3.23 and a name CMake takes for one.
function(_quillbyte_file_set_check what name)
  if(name STREQUAL "")
    return()
  endif()
  if(CMAKE_VERSION VERSION_LESS 3.23)
    message(FATAL_ERROR "${what}: FILE_SET needs CMake 3.23 or later (this is ${CMAKE_VERSION}); "
      "install the headers of the property QUILLBYTE_HEADERS with install(FILES) instead")
  endif()
  if(NOT name MATCHES "^[a-z][A-Za-z0-9_]*$")
    message(FATAL_ERROR "${what}: FILE_SET '${name}' is no file set name (letters, digits and "
      "'_', a lower-case letter first)")
  endif()
endfunction()

# _quillbyte_restat_option(<options var>): Ninja looks at a step's outputs again
# after it ran (restat), so a module left as it was when its bytes are the same
# spares the link after a touched but unchanged file. Make does not: there the
# module must be newer than its inputs, or the step runs at every build.
macro(_quillbyte_restat_option options_var)
  if(CMAKE_GENERATOR MATCHES "Ninja")
    list(APPEND ${options_var} --keep-unchanged)
  endif()
endmacro()

# _quillbyte_name_outputs(<target> <scope> <file set> <dir> <objects> <headers>):
# lists what a call made in the target's properties QUILLBYTE_OBJECTS and
# QUILLBYTE_HEADERS, and puts the headers in the file set, if one is named.
function(_quillbyte_name_outputs target scope file_set dir objects headers)
  set_property(TARGET ${target} APPEND PROPERTY QUILLBYTE_OBJECTS ${objects})
  set_property(TARGET ${target} APPEND PROPERTY QUILLBYTE_HEADERS ${headers})
  if(file_set)
    target_sources(${target} ${scope} FILE_SET ${file_set} TYPE HEADERS BASE_DIRS "${dir}"
      FILES ${headers})
  endif()
endfunction()

# quillbyte_install_objects(<target> DESTINATION <dir>): installs the data
# objects an object library, or a target of quillbyte_add_resources(), hands
# to what links it (a static or shared library holds its own), and hands them
# on from there in the target install(EXPORT) writes. install(TARGETS ...
# OBJECTS DESTINATION) installs only what the compiler made. Call it after the
# calls that embed. An installed object library hands its objects, these too,
# only to what links it directly.
function(quillbyte_install_objects target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "DESTINATION" "")
  set(what "quillbyte_install_objects(${target})")
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "${what}: unknown arguments: ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT ARG_DESTINATION)
    message(FATAL_ERROR "${what}: give DESTINATION <dir>")
  endif()
  if(NOT TARGET ${target})
    message(FATAL_ERROR "${what}: '${target}' is not a target")
  endif()
  get_target_property(type ${target} TYPE)
  get_target_property(objects ${target} QUILLBYTE_OBJECTS)
  if(NOT type MATCHES "^(OBJECT|INTERFACE)_LIBRARY$")
    message(FATAL_ERROR "${what}: '${target}' is a ${type}, which holds its data objects itself: "
      "installing it installs them")
  elseif(NOT objects)
    message(FATAL_ERROR "${what}: '${target}' embeds nothing: quillbyte_embed() first")
  endif()
  install(FILES ${objects} DESTINATION "${ARG_DESTINATION}")
  if(IS_ABSOLUTE "${ARG_DESTINATION}")
    set(base "${ARG_DESTINATION}")
  else()
    set(base "$<INSTALL_PREFIX>/${ARG_DESTINATION}")
  endif()
  foreach(object IN LISTS objects)
    get_filename_component(name "${object}" NAME)
    set_property(TARGET ${target} APPEND PROPERTY
      INTERFACE_LINK_LIBRARIES "$<INSTALL_INTERFACE:${base}/${name}>")
  endforeach()
endfunction()

function(quillbyte_embed target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "READ_ONLY;WRITABLE;ZERO_TERMINATE;END_SYMBOL"
    "LABEL;PREFIX;ALIGN;VISIBILITY;TARGET;FILE_SET" "FILES")
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "quillbyte_embed: unknown arguments: ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT TARGET ${target})
    message(FATAL_ERROR "quillbyte_embed: '${target}' is not a target")
  endif()
  get_target_property(type ${target} TYPE)
  get_target_property(imported ${target} IMPORTED)
  if(imported OR NOT type MATCHES
     "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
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
  list(LENGTH ARG_FILES file_count)
  if(DEFINED ARG_LABEL)
    if(file_count GREATER 1)
      message(FATAL_ERROR
        "quillbyte_embed: LABEL names one file, but ${file_count} FILES were given for "
        "'${target}'; embed each in a call of its own, or give a PREFIX for their derived labels")
    endif()
    if(DEFINED ARG_PREFIX)
      message(FATAL_ERROR "quillbyte_embed: LABEL and PREFIX cannot both be given")
    endif()
    _quillbyte_c_name_problem(problem "${ARG_LABEL}")
    if(problem)
      _quillbyte_c_name(suggestion "${ARG_LABEL}")
      message(FATAL_ERROR
        "quillbyte_embed: LABEL '${ARG_LABEL}' ${problem}; '${suggestion}' would do")
    endif()
  endif()
  if(DEFINED ARG_PREFIX AND NOT ARG_PREFIX MATCHES "^[A-Za-z0-9_]*$")
    message(FATAL_ERROR
      "quillbyte_embed: PREFIX '${ARG_PREFIX}' may hold only ASCII letters, digits and '_'")
  endif()
  if(ARG_READ_ONLY AND ARG_WRITABLE)
    message(FATAL_ERROR "quillbyte_embed: READ_ONLY and WRITABLE cannot both be given")
  endif()
  # The program knows which alignments it writes and says so when the build
  # runs it; here only the form is checked.
  if(DEFINED ARG_ALIGN AND NOT ARG_ALIGN MATCHES "^[1-9][0-9]*$")
    message(FATAL_ERROR "quillbyte_embed: ALIGN '${ARG_ALIGN}' is not a number of bytes")
  endif()
  if(NOT DEFINED ARG_VISIBILITY)
    set(ARG_VISIBILITY hidden)
  elseif(NOT ARG_VISIBILITY MATCHES "^(hidden|default)$")
    message(FATAL_ERROR
      "quillbyte_embed: VISIBILITY '${ARG_VISIBILITY}' is neither 'hidden' nor 'default'")
  endif()
  _quillbyte_file_set_check(quillbyte_embed "${ARG_FILE_SET}")
  _quillbyte_target_and_tool(quillbyte_embed "${ARG_TARGET}")
  if(tool_build)
    # Built by another step of this build (a copy for the build machine):
    # order it first; the file dependency above catches changes.
    add_dependencies(${target} ${tool_build})
  endif()

  # A build needs no fsync of each file (the build is redone after a crash)
  # and no report of each success.
  set(options -q --no-sync -t ${quillbyte_target} --visibility ${ARG_VISIBILITY})
  _quillbyte_restat_option(options)
  if(DEFINED ARG_ALIGN)
    list(APPEND options -a ${ARG_ALIGN})
  endif()
  if(NOT ARG_WRITABLE)
    list(APPEND options -r)
  endif()
  if(ARG_ZERO_TERMINATE)
    list(APPEND options -z)
  endif()
  if(ARG_END_SYMBOL)
    list(APPEND options -e)
  endif()
  _quillbyte_target_facts(fact ${quillbyte_target})
  if(fact_safeseh STREQUAL "yes")
    # Data has no exception handlers: the module is SafeSEH-compatible, and
    # saying so lets linkers that insist on it (lld-link, link /SAFESEH) take it.
    list(APPEND options --safeseh)
  endif()
  # The module declares the float ABI the program's code uses, or the linker
  # refuses it.
  _quillbyte_float_abi(float_abi ${quillbyte_target})
  if(float_abi)
    list(APPEND options --float-abi ${float_abi})
  endif()
  set(object_suffix ${fact_suffix})
  if(fact_outputs MATCHES "masm")
    # The build needs only the object and the C header.
    list(APPEND options --no-include)
  endif()

  set(out_dir "${CMAKE_CURRENT_BINARY_DIR}/quillbyte_embed/${target}")
  file(MAKE_DIRECTORY "${out_dir}")
  set(objects "")
  set(headers "")
  foreach(file IN LISTS ARG_FILES)
    _quillbyte_embedded_path(path "${file}" ${target})
    get_filename_component(name "${path}" NAME)
    if(DEFINED ARG_LABEL)
      set(label "${ARG_LABEL}")
    else()
      _quillbyte_c_name(label "${ARG_PREFIX}${name}")
    endif()
    # One folder holds every file of the target, and some file systems do
    # not tell upper from lower case: a label may be used once in any case.
    string(TOLOWER "${label}" key)
    get_target_property(earlier ${target} QUILLBYTE_EMBEDDED_${key})
    if(earlier)
      list(GET earlier 0 earlier_path)
      list(GET earlier 1 earlier_label)
      if(earlier_path STREQUAL path)
        message(FATAL_ERROR "quillbyte_embed: '${path}' is embedded in '${target}' twice")
      elseif(earlier_label STREQUAL label)
        set(clash "under the label '${label}'")
      else()
        set(clash "under the labels '${earlier_label}' and '${label}', whose files are one \
where case does not count (Windows, macOS)")
      endif()
      message(FATAL_ERROR
        "quillbyte_embed: '${earlier_path}' and '${path}' would both be embedded in '${target}' "
        "${clash}; give one of them a label of its own: LABEL <name> in a call for that file "
        "alone, or PREFIX <prefix> in a call for it")
    endif()
    set_property(TARGET ${target} PROPERTY QUILLBYTE_EMBEDDED_${key} "${path}" "${label}")

    # The header is a by-product that the program rewrites only when its
    # text changes: with restat (Ninja) or plain times (Make), an edited file
    # relinks the target without compiling again the sources that include it.
    set(object "${out_dir}/${label}${object_suffix}")
    set(header "${out_dir}/${label}.h")
    add_custom_command(
      OUTPUT "${object}"
      BYPRODUCTS "${header}"
      COMMAND ${tool} ${options} -m "${label}${object_suffix}" -l "${label}" -H "${label}.h"
        "${path}"
      DEPENDS "${path}" ${tool_depends}
      WORKING_DIRECTORY "${out_dir}"
      COMMENT "Embedding ${name} in ${target} (${quillbyte_target})"
      VERBATIM)
    list(APPEND objects "${object}")
    list(APPEND headers "${header}")
  endforeach()

  set_source_files_properties(${objects} PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
  set_source_files_properties(${headers} PROPERTIES HEADER_FILE_ONLY TRUE GENERATED TRUE)
  # A static or object library's users include the headers too; a shared
  # library's users cannot reach hidden data, so its headers stay its own.
  if(type MATCHES "^(STATIC|OBJECT)_LIBRARY$" OR
     (type STREQUAL "SHARED_LIBRARY" AND ARG_VISIBILITY STREQUAL "default"))
    set(scope PUBLIC)
  else()
    set(scope PRIVATE)
  endif()
  target_include_directories(${target} ${scope} "$<BUILD_INTERFACE:${out_dir}>")
  target_sources(${target} PRIVATE ${objects} ${headers})
  _quillbyte_name_outputs(${target} ${scope} "${ARG_FILE_SET}" "${out_dir}" "${objects}" "${headers}")
  if(type STREQUAL "OBJECT_LIBRARY")
    # An object library hands on only the objects it compiles: the data
    # objects go to whatever links it.
    foreach(object IN LISTS objects)
      set_property(TARGET ${target} APPEND PROPERTY
        INTERFACE_LINK_LIBRARIES "$<BUILD_INTERFACE:${object}>")
    endforeach()
  endif()
endfunction()

cmake_policy(POP)
