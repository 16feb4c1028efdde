# Fails when a window text has no finished English translation: runs lupdate over the sources into
# a copy of the .ts file (the checked-in one stays untouched) and names every message of the copy
# whose translation is missing, empty or still marked unfinished.
#
#   cmake -DLUPDATE=lupdate -DSOURCES=list-file -DTS=brin2_en.ts -DCOPY=work.ts -DSTAMP=file
#         -DBUILD_DIR=dir -P CheckTranslation.cmake
cmake_minimum_required(VERSION 3.22)
foreach(var LUPDATE SOURCES TS COPY STAMP BUILD_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "CheckTranslation.cmake: ${var} is not set")
  endif()
endforeach()

file(COPY_FILE ${TS} ${COPY})
execute_process(
  COMMAND ${LUPDATE} -silent -no-obsolete -locations none -source-language ru -target-language en
          -tr-function-alias QT_TRANSLATE_NOOP+=BRIN_WINDOW_TEXT @${SOURCES} -ts ${COPY}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "lupdate failed (${result}) on the window's sources:\n${output}")
endif()

# The text between `open` and `close` in `text`, from the first `open` on; empty when absent.
function(between text open close out)
  set(${out} "" PARENT_SCOPE)
  string(FIND "${text}" "${open}" start)
  if(start EQUAL -1)
    return()
  endif()
  string(LENGTH "${open}" skip)
  math(EXPR start "${start} + ${skip}")
  string(SUBSTRING "${text}" ${start} -1 rest)
  string(FIND "${rest}" "${close}" end)
  if(end EQUAL -1)
    return()
  endif()
  string(SUBSTRING "${rest}" 0 ${end} found)
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

function(unescape text out)
  string(REPLACE "&lt;" "<" text "${text}")
  string(REPLACE "&gt;" ">" text "${text}")
  string(REPLACE "&quot;" "\"" text "${text}")
  string(REPLACE "&apos;" "'" text "${text}")
  string(REPLACE "&amp;" "&" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

file(READ ${COPY} rest)
set(unfinished "")
set(count 0)
while(TRUE)
  string(FIND "${rest}" "<context>" at)
  if(at EQUAL -1)
    break()
  endif()
  string(SUBSTRING "${rest}" ${at} -1 rest)
  string(FIND "${rest}" "</context>" end)
  string(SUBSTRING "${rest}" 0 ${end} context)
  math(EXPR end "${end} + 10")
  string(SUBSTRING "${rest}" ${end} -1 rest)
  between("${context}" "<name>" "</name>" name)
  while(TRUE)
    string(FIND "${context}" "<message" at)
    if(at EQUAL -1)
      break()
    endif()
    string(SUBSTRING "${context}" ${at} -1 context)
    string(FIND "${context}" "</message>" end)
    string(SUBSTRING "${context}" 0 ${end} message)
    string(SUBSTRING "${context}" ${end} -1 context)
    between("${message}" "<source>" "</source>" source)
    string(FIND "${message}" "<translation" has)
    between("${message}" "<translation" "</translation>" translation)
    string(REGEX REPLACE "^[^>]*>" "" words "${translation}")
    string(REGEX REPLACE "<[^>]*>" "" words "${words}")  # numerus forms
    string(STRIP "${words}" words)
    if(has EQUAL -1 OR translation MATCHES "type=\"unfinished\"" OR words STREQUAL "")
      unescape("${source}" source)
      string(APPEND unfinished "  ${name}: «${source}»\n")
      math(EXPR count "${count} + 1")
    endif()
  endwhile()
endwhile()

if(count GREATER 0)
  file(RELATIVE_PATH shown ${CMAKE_CURRENT_LIST_DIR}/.. ${TS})
  message(FATAL_ERROR
    "${shown}: ${count} window text(s) without a finished English translation "
    "(context: «source text»):\n${unfinished}"
    "To fix: run `cmake --build ${BUILD_DIR} --target brin_lupdate`, which puts every text "
    "into ${shown}; there give each one above its English in <translation> and delete "
    "type=\"unfinished\"; then build again.")
endif()
file(TOUCH ${STAMP})
