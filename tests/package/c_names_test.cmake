# The labels quillbyte_embed() derives from file names: the rule the README
# writes down, and the same answer as the program's own rule for every case.
#   cmake -DPROBE=<c_name_probe> -P c_names_test.cmake
cmake_policy(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/QuillbyteEmbed.cmake)

set(failures 0)
# file name | label
set(cases
  "logo.png|logo_png"
  "app-icon.png|app_icon_png"
  "my pic.old.bmp|my_pic_old_bmp"
  "grüße.txt|gr____e_txt"          # two bytes for each of ü and ß
  "データ.bin|__________bin"         # nine bytes and the full stop
  "1st.bin|_1st_bin"
  "2024|_2024"
  "int|int_"
  "main|main_"
  "class|class_"
  "_Bool|_Bool_"
  "char8_t|char8_t_"
  "int.h|int_h"
  "main.c|main_c"
  "Main|Main"
  "_x|_x"
  "a+b=c|a_b_c")
set(texts "")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 text)
  list(GET fields 1 want)
  _quillbyte_c_name(have "${text}")
  if(NOT have STREQUAL want)
    message("FAIL: '${text}' gives '${have}', want '${want}'")
    math(EXPR failures "${failures} + 1")
  endif()
  list(APPEND texts "${text}")
endforeach()

execute_process(COMMAND ${PROBE} ${texts} OUTPUT_VARIABLE program RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROBE} failed: ${status}")
endif()
string(REGEX REPLACE "\n$" "" program "${program}")
string(REPLACE "\n" ";" program "${program}")
foreach(text IN LISTS texts)
  list(POP_FRONT program from_program)
  _quillbyte_c_name(have "${text}")
  if(NOT have STREQUAL from_program)
    message("FAIL: '${text}': the CMake package says '${have}', the program '${from_program}'")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} failure(s)")
endif()
message("all passed")
