# SPDX-License-Identifier: GPL-3.0-or-later
# Writes korvane-cli's man page from its --help with help2man, at build time,
# and beside it the page compressed (<page>.gz):
#   cmake -DHELP2MAN=... -DPROGRAM=<korvane-cli> -DOUT=<page> -DNAME=<one line>
#         -DVERSION=<x.y.z> [-DLANG_OPTION="--lang en"] [-DLOCALE=de_DE.UTF-8
#         -DLOCALE_DIR=<folder>] -P man_page.cmake
# LOCALE gives help2man's own section names in that language and the page's
# encoding (C alone would turn every umlaut into "?"); help2man needs the
# locale itself, so one the system lacks is compiled into LOCALE_DIR.
cmake_minimum_required(VERSION 3.22)
foreach(var HELP2MAN PROGRAM OUT NAME VERSION)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "man_page.cmake: ${var} not given")
  endif()
endforeach()

set(help_option "--help")
if(LANG_OPTION)
  # help2man takes whatever the program prints, an error about the option too.
  separate_arguments(lang_arguments UNIX_COMMAND "${LANG_OPTION}")
  execute_process(COMMAND ${PROGRAM} ${lang_arguments} --help
                  RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE error)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} ${LANG_OPTION} --help failed: ${error}")
  endif()
  set(help_option "${LANG_OPTION} --help")
endif()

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

get_filename_component(folder "${OUT}" DIRECTORY)
file(MAKE_DIRECTORY "${folder}")
# help2man dates the page by SOURCE_DATE_EPOCH where the environment sets it.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env ${environment} ${HELP2MAN} --no-info --no-discard-stderr ${locale_option}
          "--name=${NAME}" "--version-string=${VERSION}" "--help-option=${help_option}"
          "--output=${OUT}.new" ${PROGRAM}
  RESULT_VARIABLE status)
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
