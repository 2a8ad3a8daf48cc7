# SPDX-License-Identifier: GPL-3.0-or-later
# Writes a program's man page from its --help with help2man, at build time,
# and beside it the page compressed (<page>.gz):
#   cmake -DHELP2MAN=... -DPROGRAM=<program> -DOUT=<page> -DNAME=<one line>
#         -DVERSION=<x.y.z> [-DLANG_OPTION="--lang en"] [-DLOCALE=de_DE.UTF-8
#         -DLOCALE_DIR=<folder>] [-DINCLUDE=<file>] -P man_page.cmake
# LOCALE gives help2man's own section names in that language and the page's
# encoding (C alone would turn every umlaut into "?"); help2man needs the
# locale itself, so one the system lacks is compiled into LOCALE_DIR.
# INCLUDE is a help2man include file (a description, see also) in the
# page's language, its sections named as help2man names them there.
#
# help2man takes a synopsis line that goes on over several lines only where
# each further line starts with "or:"; any other continuation would land in
# the description. So the help is read here first, such lines are joined
# onto the line they continue, and help2man reads that text.
cmake_minimum_required(VERSION 3.22)
foreach(var HELP2MAN PROGRAM OUT NAME VERSION)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "man_page.cmake: ${var} not given")
  endif()
endforeach()

set(help_option "--help")
set(lang_arguments "")
if(LANG_OPTION)
  separate_arguments(lang_arguments UNIX_COMMAND "${LANG_OPTION}")
  set(help_option "${LANG_OPTION} --help")
endif()
execute_process(COMMAND ${PROGRAM} ${lang_arguments} --help
                RESULT_VARIABLE status OUTPUT_VARIABLE help ERROR_VARIABLE error)
if(NOT status EQUAL 0 OR help STREQUAL "")
  message(FATAL_ERROR "${PROGRAM} ${help_option} failed: ${error}")
endif()

# The synopsis is the help's first block, up to its first empty line; each
# "or:" line in it is a synopsis of its own, every other line goes on the one
# before. The words for "Usage" and "or" are help2man's in each language.
string(FIND "${help}" "\n\n" block_end)
if(block_end LESS 0)
  message(FATAL_ERROR "${PROGRAM} ${help_option}: no empty line after the synopsis")
endif()
string(SUBSTRING "${help}" 0 ${block_end} synopsis)
string(SUBSTRING "${help}" ${block_end} -1 rest)
if(NOT synopsis MATCHES "^(Usage|Aufruf): ")
  message(FATAL_ERROR "${PROGRAM} ${help_option} does not start with its synopsis: ${synopsis}")
endif()
set(or_mark "<korvane-synopsis-or>")
string(REGEX REPLACE "\n( *)(or|oder):" "${or_mark}\\1\\2:" synopsis "${synopsis}")
string(REGEX REPLACE "\n +" " " synopsis "${synopsis}")
string(REPLACE "${or_mark}" "\n" synopsis "${synopsis}")

get_filename_component(folder "${OUT}" DIRECTORY)
get_filename_component(program_name "${PROGRAM}" NAME)
set(work "${OUT}.help")
file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${work}")
file(WRITE "${work}/help.txt" "${synopsis}${rest}")
# help2man names the page after the program it runs: a stand-in of the same
# name that prints the text above, whatever it is asked.
string(REPLACE "'" "'\\''" quoted "${work}/help.txt")
file(WRITE "${work}/${program_name}" "#!/bin/sh\nexec cat '${quoted}'\n")
file(CHMOD "${work}/${program_name}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

set(environment "")
set(locale_option "")
if(LOCALE)
  string(REGEX REPLACE "\\.UTF-8$" ".utf8" locale_listed "${LOCALE}")
  execute_process(COMMAND locale -a OUTPUT_VARIABLE locales ERROR_QUIET)
  string(REPLACE "\n" ";" locales "${locales}")
  if(NOT locale_listed IN_LIST locales)
    if(NOT EXISTS "${LOCALE_DIR}/${LOCALE}/LC_CTYPE")
      string(REGEX MATCH "^[^.]+" source "${LOCALE}")
      file(MAKE_DIRECTORY "${LOCALE_DIR}")
      execute_process(COMMAND localedef -i ${source} -f UTF-8 "${LOCALE_DIR}/${LOCALE}"
                      RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE error)
      if(NOT status EQUAL 0)
        file(REMOVE_RECURSE "${LOCALE_DIR}/${LOCALE}")
      endif()
    endif()
    if(EXISTS "${LOCALE_DIR}/${LOCALE}/LC_CTYPE")
      set(environment "LOCPATH=${LOCALE_DIR}")
    else()
      message(WARNING "No locale ${LOCALE} (localedef: ${error}): "
                      "${OUT} gets help2man's English section names")
    endif()
  endif()
  set(locale_option "--locale=${LOCALE}")
endif()

set(include_option "")
if(INCLUDE)
  if(NOT EXISTS "${INCLUDE}")
    message(FATAL_ERROR "man_page.cmake: no include file ${INCLUDE}")
  endif()
  set(include_option "--include=${INCLUDE}")
endif()

file(MAKE_DIRECTORY "${folder}")
# help2man dates the page by SOURCE_DATE_EPOCH where the environment sets it.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env ${environment} ${HELP2MAN} --no-info --no-discard-stderr ${locale_option}
          ${include_option} "--name=${NAME}" "--version-string=${VERSION}"
          "--help-option=${help_option}" "--output=${OUT}.new" "${work}/${program_name}"
  RESULT_VARIABLE status)
file(REMOVE_RECURSE "${work}")
if(NOT status EQUAL 0)
  file(REMOVE "${OUT}.new")
  message(FATAL_ERROR "help2man failed for ${OUT}")
endif()
file(RENAME "${OUT}.new" "${OUT}")
# Installed compressed, as Debian's policy wants man pages; -n leaves out the
# time, so the same page gives the same bytes.
execute_process(COMMAND gzip -9 -n -c "${OUT}" OUTPUT_FILE "${OUT}.gz" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE "${OUT}.gz")
  message(FATAL_ERROR "gzip failed for ${OUT}")
endif()
