# Read by cpack before it builds each archive (CPACK_PROJECT_CONFIG_FILE).
#
# The archives are the same bytes whenever they are built from one commit:
# every time stamp in them is SOURCE_DATE_EPOCH, which is the time of the
# source's last commit unless the caller sets it.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
      WORKING_DIRECTORY "${CPACK_QUILLBYTE_SOURCE_DIR}"
      OUTPUT_VARIABLE quillbyte_epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(quillbyte_epoch MATCHES "^[0-9]+$")
      set(ENV{SOURCE_DATE_EPOCH} ${quillbyte_epoch})
    endif()
  endif()
endif()
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  message(WARNING "cpack: no SOURCE_DATE_EPOCH and no git history in ${CPACK_QUILLBYTE_SOURCE_DIR}: "
    "the archives carry the time of this run")
endif()

# A zip holds local times: the same zone everywhere gives the same bytes.
if(CPACK_GENERATOR STREQUAL "ZIP")
  set(ENV{TZ} UTC0)
endif()

# CPack writes no Multi-Arch field: the .deb is repacked with it
# (QuillbyteDebFields.cmake).
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_POST_BUILD_SCRIPTS "${CPACK_QUILLBYTE_SOURCE_DIR}/cmake/QuillbyteDebFields.cmake")
endif()
