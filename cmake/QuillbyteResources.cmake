# quillbyte_add_resources(): a library target that holds files (a folder
# walked, or a list of files) in one object, found by path through its
# header <name>.h, generated at build time by Quillbyte::quillbyte.
#
#   quillbyte_add_resources(<name> [NAMESPACE <ns>] [WHENCE <dir>] [PREFIX <p>]
#                           [ALIGN <n>] [ZERO_TERMINATE] [TARGET <quillbyte-target>]
#                           [FILE_SET <set>] [COMPRESS gzip|none] [COMPRESS_LEVEL <1-9>]
#                           [COMPRESS_MIN_GAIN <percent>] [HASH sha256|none]
#                           [TYPES <ext>=<type>...] [MTIME]
#                           [DEVELOPMENT_DIRECTORY <dir> [DEVELOPMENT_CONFIGS <config>...]]
#                           FILES <file>... | DIRECTORY <dir> [EXCLUDE <glob>...])
#   target_link_libraries(app PRIVATE <name>)   # or <ns>::<name>
#
# <name> is a C name: the library, the header <name>.h on the library's PUBLIC
# include path, and the header's <name>_find(), <name>::find(), ... all take
# it. DIRECTORY stores every file below <dir> under its path relative to it
# (hidden files too; EXCLUDE leaves names out); FILES stores each file under
# its path relative to WHENCE (default: the folder it is found in, the source
# folder or, for an output of a custom command, the binary folder). PREFIX
# puts "<p>/" before every stored path. Relative paths are taken as CMake's
# own commands take them. The data is read-only and hidden from other
# modules; TARGET defaults to what the project's toolchain builds for.
# COMPRESS, COMPRESS_LEVEL, COMPRESS_MIN_GAIN, HASH, TYPES (each one --type)
# and MTIME are the program's --compress, --compress-level,
# --compress-min-gain, --hash, --type and --mtime: what a program that serves
# its files over HTTP wants recorded.
#
# Editing, adding or removing a file under DIRECTORY and building again makes
# the bundle again (with Ninja through a dependency file; with other
# generators CMake configures again by itself when a file comes or goes) and
# relinks only: the header stays as it is while the bundle's name does.
#
# The library is an interface library whose object is linked by what links
# it, directly or through other libraries, and is never copied into an archive
# of its own: a rebuild writes the data once. The properties QUILLBYTE_OBJECTS and
# QUILLBYTE_HEADERS name the object and the header; FILE_SET (CMake 3.23 and
# later) puts the header in a header file set for install(TARGETS), and
# quillbyte_install_objects() installs the object for the exported target.
#
# DEVELOPMENT_DIRECTORY compiles the header's development mode into the
# library's users (in the DEVELOPMENT_CONFIGS only, when given): the files of
# <dir> are served as they are on disk at each call, unless the environment
# variable QUILLBYTE_<NAME>_DIR names another folder (empty: the embedded files).

cmake_policy(PUSH)
cmake_policy(VERSION 3.14...3.20)

# The names no bundle may take (standard headers, what the library headers
# the bundle header includes declare, the header's own names): the program's
# own list, core/reserved_names.txt.
_quillbyte_read_list(QUILLBYTE_RESERVED_NAMES reserved_names.txt "reserved names")

function(quillbyte_add_resources name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "ZERO_TERMINATE;MTIME"
    "NAMESPACE;WHENCE;PREFIX;ALIGN;TARGET;DIRECTORY;FILE_SET;COMPRESS;COMPRESS_LEVEL;COMPRESS_MIN_GAIN;HASH;DEVELOPMENT_DIRECTORY"
    "FILES;EXCLUDE;TYPES;DEVELOPMENT_CONFIGS")
  set(what "quillbyte_add_resources(${name})")
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "${what}: unknown arguments: ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT name MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
    message(FATAL_ERROR
      "${what}: the name must be a C name (letters, digits and '_', no digit first): "
      "it starts every name the header defines")
  endif()
  # The program's own checks, made now rather than when the build runs.
  get_property(keywords GLOBAL PROPERTY QUILLBYTE_C_KEYWORDS)
  get_property(reserved GLOBAL PROPERTY QUILLBYTE_RESERVED_NAMES)
  if(name IN_LIST keywords)
    message(FATAL_ERROR "${what}: the name '${name}' is a C or C++ keyword")
  elseif(name STREQUAL "main")
    message(FATAL_ERROR "${what}: the name 'main' is the name of the program's entry point")
  elseif(name IN_LIST reserved)
    message(FATAL_ERROR
      "${what}: the name '${name}' is taken by the C or C++ standard library or by the bundle "
      "header itself: the header '${name}.h' or the C++ namespace '${name}' would clash with it")
  endif()
  if(TARGET ${name})
    message(FATAL_ERROR "${what}: a target named '${name}' exists already")
  endif()
  set(has_files FALSE)
  if(DEFINED ARG_FILES OR "FILES" IN_LIST ARG_KEYWORDS_MISSING_VALUES)
    set(has_files TRUE)
  endif()
  if(has_files AND DEFINED ARG_DIRECTORY)
    message(FATAL_ERROR "${what}: give FILES or DIRECTORY, not both")
  elseif(NOT has_files AND NOT DEFINED ARG_DIRECTORY)
    message(FATAL_ERROR "${what}: give FILES <file>... or DIRECTORY <dir>")
  endif()
  if(DEFINED ARG_DIRECTORY AND DEFINED ARG_WHENCE)
    message(FATAL_ERROR "${what}: WHENCE is for FILES; DIRECTORY stores paths relative to itself")
  endif()
  if(DEFINED ARG_EXCLUDE AND NOT DEFINED ARG_DIRECTORY)
    message(FATAL_ERROR "${what}: EXCLUDE is for DIRECTORY")
  endif()
  # Which alignments there are is the program's to say: it checks the value
  # when the bundle is made.
  if(DEFINED ARG_ALIGN AND NOT ARG_ALIGN MATCHES "^[1-9][0-9]*$")
    message(FATAL_ERROR "${what}: ALIGN '${ARG_ALIGN}' is not a number of bytes")
  endif()
  # The methods and ranges are the program's to check when the bundle is
  # made; a mistake that leaves no value at all is caught now.
  if(DEFINED ARG_COMPRESS AND NOT ARG_COMPRESS MATCHES "^(gzip|none)$")
    message(FATAL_ERROR "${what}: COMPRESS '${ARG_COMPRESS}' is neither 'gzip' nor 'none'")
  endif()
  if(DEFINED ARG_HASH AND NOT ARG_HASH MATCHES "^(sha256|none)$")
    message(FATAL_ERROR "${what}: HASH '${ARG_HASH}' is neither 'sha256' nor 'none'")
  endif()
  foreach(keyword COMPRESS_LEVEL COMPRESS_MIN_GAIN)
    if(DEFINED ARG_${keyword} AND NOT ARG_${keyword} MATCHES "^[0-9]+$")
      message(FATAL_ERROR "${what}: ${keyword} '${ARG_${keyword}}' is not a number")
    endif()
  endforeach()
  if((DEFINED ARG_COMPRESS_LEVEL OR DEFINED ARG_COMPRESS_MIN_GAIN) AND NOT ARG_COMPRESS STREQUAL "gzip")
    message(FATAL_ERROR "${what}: COMPRESS_LEVEL and COMPRESS_MIN_GAIN are for COMPRESS gzip")
  endif()
  if("TYPES" IN_LIST ARG_KEYWORDS_MISSING_VALUES)
    message(FATAL_ERROR "${what}: TYPES names no <ext>=<type> rule")
  endif()
  foreach(rule IN LISTS ARG_TYPES)
    if(NOT rule MATCHES "^[^=]+=.+$")
      message(FATAL_ERROR "${what}: TYPES '${rule}' is no <ext>=<type> rule (md=text/markdown)")
    endif()
  endforeach()
  if(DEFINED ARG_DEVELOPMENT_CONFIGS AND NOT DEFINED ARG_DEVELOPMENT_DIRECTORY)
    message(FATAL_ERROR "${what}: DEVELOPMENT_CONFIGS is for DEVELOPMENT_DIRECTORY")
  endif()
  if(DEFINED ARG_DEVELOPMENT_DIRECTORY)
    get_filename_component(development "${ARG_DEVELOPMENT_DIRECTORY}" ABSOLUTE
      BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    if(NOT IS_DIRECTORY "${development}")
      message(FATAL_ERROR
        "${what}: DEVELOPMENT_DIRECTORY '${ARG_DEVELOPMENT_DIRECTORY}' is no folder (${development})")
    endif()
    # A path in a generator expression must not end it or split it.
    if(development MATCHES "[;,>\"$]")
      message(FATAL_ERROR
        "${what}: DEVELOPMENT_DIRECTORY '${development}' holds one of ; , > \" $, which a "
        "compile definition cannot carry; give the folder by the environment variable")
    endif()
  endif()
  _quillbyte_file_set_check("${what}" "${ARG_FILE_SET}")
  _quillbyte_target_and_tool("${what}" "${ARG_TARGET}")

  set(out_dir "${CMAKE_CURRENT_BINARY_DIR}/quillbyte_resources/${name}")
  file(MAKE_DIRECTORY "${out_dir}")
  _quillbyte_target_facts(fact ${quillbyte_target})
  set(object "${out_dir}/${name}${fact_suffix}")
  set(header "${out_dir}/${name}.h")
  set(depfile "${out_dir}/${name}.d")

  # Builds need no crash-safe writes and no report of each success.
  set(options --bundle ${name} -t ${quillbyte_target} -r -q --no-sync -m "${object}" -H "${header}")
  _quillbyte_restat_option(options)
  if(DEFINED ARG_ALIGN)
    list(APPEND options -a ${ARG_ALIGN})
  endif()
  if(ARG_ZERO_TERMINATE)
    list(APPEND options -z)
  endif()
  if(fact_safeseh STREQUAL "yes")
    # Data has no exception handlers: saying so lets every linker take it.
    list(APPEND options --safeseh)
  endif()
  # The float ABI of the program's code, which ARM and RISC-V linkers match.
  _quillbyte_float_abi(float_abi ${quillbyte_target})
  if(float_abi)
    list(APPEND options --float-abi ${float_abi})
  endif()
  foreach(pattern IN LISTS ARG_EXCLUDE)
    list(APPEND options --exclude "${pattern}")
  endforeach()
  if(DEFINED ARG_COMPRESS)
    list(APPEND options --compress ${ARG_COMPRESS})
  endif()
  if(DEFINED ARG_COMPRESS_LEVEL)
    list(APPEND options --compress-level ${ARG_COMPRESS_LEVEL})
  endif()
  if(DEFINED ARG_COMPRESS_MIN_GAIN)
    list(APPEND options --compress-min-gain ${ARG_COMPRESS_MIN_GAIN})
  endif()
  if(DEFINED ARG_HASH)
    list(APPEND options --hash ${ARG_HASH})
  endif()
  foreach(rule IN LISTS ARG_TYPES)
    list(APPEND options --type "${rule}")
  endforeach()
  if(ARG_MTIME)
    list(APPEND options --mtime)
  endif()
  set(prefix "")
  if(DEFINED ARG_PREFIX)
    string(REGEX REPLACE "^/+|/+$" "" prefix "${ARG_PREFIX}")
  endif()

  set(inputs "")
  set(depends "")
  if(DEFINED ARG_DIRECTORY)
    get_filename_component(directory "${ARG_DIRECTORY}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    if(NOT IS_DIRECTORY "${directory}")
      message(FATAL_ERROR "${what}: DIRECTORY '${ARG_DIRECTORY}' is no folder (${directory})")
    endif()
    # "--prefix=P" stays one argument when P is empty.
    list(APPEND inputs "--prefix=${prefix}" "${directory}")
  else()
    if(NOT ARG_FILES)
      message(FATAL_ERROR "${what}: FILES names no file")
    endif()
    foreach(file IN LISTS ARG_FILES)
      # As add_custom_command(DEPENDS) takes it: the source folder, or the
      # binary folder for an output of a custom command.
      get_filename_component(path "${file}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
      set(base "${CMAKE_CURRENT_SOURCE_DIR}")
      if(NOT EXISTS "${path}" AND NOT IS_ABSOLUTE "${file}")
        get_filename_component(built "${file}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
        get_source_file_property(generated "${built}" GENERATED)
        if(generated)
          set(path "${built}")
          set(base "${CMAKE_CURRENT_BINARY_DIR}")
        endif()
      endif()
      if(NOT EXISTS "${path}")
        get_source_file_property(generated "${path}" GENERATED)
        if(NOT generated)
          message(FATAL_ERROR "${what}: the file '${file}' does not exist (${path})")
        endif()
      elseif(IS_DIRECTORY "${path}")
        message(FATAL_ERROR "${what}: '${file}' is a folder; give it as DIRECTORY")
      endif()
      if(DEFINED ARG_WHENCE)
        get_filename_component(base "${ARG_WHENCE}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
      endif()
      file(RELATIVE_PATH stored "${base}" "${path}")
      if(stored MATCHES "^\\.\\./|^\\.\\.$" OR IS_ABSOLUTE "${stored}")
        message(FATAL_ERROR
          "${what}: '${file}' is not inside '${base}', which its stored path is taken "
          "relative to; give WHENCE")
      endif()
      get_filename_component(folder "${stored}" DIRECTORY)
      set(file_prefix "${prefix}")
      if(folder)
        if(file_prefix)
          set(file_prefix "${file_prefix}/${folder}")
        else()
          set(file_prefix "${folder}")
        endif()
      endif()
      list(APPEND inputs "--prefix=${file_prefix}" "${path}")
      list(APPEND depends "${path}")
    endforeach()
  endif()

  # With Ninja, the dependency file names every file read and folder walked,
  # so that an edited, added or removed file makes the bundle again. Other
  # generators depend on the folder's entries as a CONFIGURE_DEPENDS list,
  # which configures again by itself when a file comes or goes. (CMake's
  # Makefiles keep every path a dependency file ever named, so a removed
  # file would make the bundle again at every build.)
  set(depfile_option "")
  if(CMAKE_GENERATOR MATCHES "Ninja")
    list(APPEND options --depfile "${depfile}")
    set(depfile_option DEPFILE "${depfile}")
  elseif(DEFINED ARG_DIRECTORY)
    # The folders too: a removed file changes its folder's time only.
    file(GLOB_RECURSE listed LIST_DIRECTORIES true CONFIGURE_DEPENDS "${directory}/*")
    list(APPEND depends "${directory}" ${listed})
  endif()

  # The header is a byproduct: it is written only when it changes, and the
  # build then sees that its users need no recompiling.
  add_custom_command(
    OUTPUT "${object}"
    BYPRODUCTS "${header}"
    COMMAND ${tool} ${options} ${inputs}
    DEPENDS ${depends} ${tool_depends}
    ${depfile_option}
    WORKING_DIRECTORY "${out_dir}"
    COMMENT "Bundling resources ${name} (${quillbyte_target})"
    VERBATIM)

  # An interface library whose own sources (the object and the header) make
  # it be built, and whose users link the object itself, however far down
  # they are (also from an install tree, where an object library's objects
  # reach only what links it directly). No archive holds a second copy of the
  # data. Its users see the header.
  # Before CMake 3.19 an interface library has no sources: a static library
  # of the object then.
  set_source_files_properties("${object}" PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
  set_source_files_properties("${header}" PROPERTIES HEADER_FILE_ONLY TRUE GENERATED TRUE)
  if(CMAKE_VERSION VERSION_LESS 3.19)
    get_property(languages GLOBAL PROPERTY ENABLED_LANGUAGES)
    set(language C)
    if(NOT C IN_LIST languages AND CXX IN_LIST languages)
      set(language CXX)
    endif()
    add_library(${name} STATIC "${object}" "${header}")
    set_target_properties(${name} PROPERTIES LINKER_LANGUAGE ${language})
    target_include_directories(${name} PUBLIC "$<BUILD_INTERFACE:${out_dir}>")
  else()
    add_library(${name} INTERFACE "${object}" "${header}")
    target_include_directories(${name} INTERFACE "$<BUILD_INTERFACE:${out_dir}>")
    set_property(TARGET ${name} APPEND PROPERTY INTERFACE_LINK_LIBRARIES "$<BUILD_INTERFACE:${object}>")
  endif()
  _quillbyte_name_outputs(${name} INTERFACE "${ARG_FILE_SET}" "${out_dir}" "${object}" "${header}")
  if(tool_build)
    # Built by another step of this build (a cross build's own copy for the
    # build machine): order it first; the file dependency catches changes.
    add_dependencies(${name} ${tool_build})
  endif()
  if(DEFINED ARG_DEVELOPMENT_DIRECTORY)
    # Only the users' compiles change: the bundle itself is the same.
    set(definitions "${name}_DEVELOPMENT_DIR=\"${development}\"")
    if(prefix)
      list(APPEND definitions "${name}_DEVELOPMENT_PREFIX=\"${prefix}\"")
    endif()
    if(DEFINED ARG_DEVELOPMENT_CONFIGS)
      set(condition "")
      foreach(config IN LISTS ARG_DEVELOPMENT_CONFIGS)
        string(APPEND condition ",$<CONFIG:${config}>")
      endforeach()
      set(chosen "")
      foreach(definition IN LISTS definitions)
        list(APPEND chosen "$<$<OR:0${condition}>:${definition}>")
      endforeach()
      set(definitions ${chosen})
    endif()
    target_compile_definitions(${name} INTERFACE ${definitions})
  endif()
  if(DEFINED ARG_NAMESPACE)
    add_library(${ARG_NAMESPACE}::${name} ALIAS ${name})
  endif()
endfunction()

cmake_policy(POP)
