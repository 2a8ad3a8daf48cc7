# SPDX-License-Identifier: GPL-3.0-or-later
# The catalogues in translations/: korvane_<code>.ts, Qt Linguist's format, with
# the German texts of the code as the source texts. One script, three modes:
#
#   cmake -DMODE=generate -DTS=<file.ts> -DOUT=<file.cpp> -DSYMBOL=<name> -P catalogue.cmake
#       the table that i18n/ looks texts up in (the core and the CLI, no Qt);
#   cmake -DMODE=update -DLUPDATE=<lupdate> [-DTS=<file.ts>] [-DFOLDERS=a;b] -P catalogue.cmake
#       collects the texts from the sources into the catalogue, keeping its
#       translations (the target korvane-catalogue runs it);
#   cmake -DMODE=check -DLUPDATE=<lupdate> -DWORK=<dir> -P catalogue.cmake
#       fails when a text of the code has no translation, or the catalogue
#       holds one the code no longer has (a test runs it).
cmake_minimum_required(VERSION 3.22)

get_filename_component(root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
if(NOT TS)
  set(TS "${root}/translations/korvane_en.ts")
endif()
if(NOT FOLDERS)
  include("${CMAKE_CURRENT_LIST_DIR}/catalogue_folders.cmake")
  set(FOLDERS ${korvane_catalogue_folders})
endif()

# Tr() and TrNoop() are the core's; tr() and the form are Qt's.
set(lupdate_options
  -silent -locations none -source-language de -target-language en
  -tr-function-alias QT_TR_NOOP+=Tr,QT_TR_NOOP+=TrNoop
  -extensions cpp,h,ui)

function(run_lupdate ts)
  set(paths)
  foreach(folder IN LISTS FOLDERS)
    list(APPEND paths "${root}/${folder}")
  endforeach()
  execute_process(
    COMMAND "${LUPDATE}" ${lupdate_options} ${ARGN} ${paths} -ts "${ts}"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "lupdate failed (${result}):\n${output}")
  endif()
endfunction()

# XML's five entities and numeric references, in the one order that is right.
function(xml_text out text)
  string(REPLACE "&lt;" "<" text "${text}")
  string(REPLACE "&gt;" ">" text "${text}")
  string(REPLACE "&quot;" "\"" text "${text}")
  string(REPLACE "&apos;" "'" text "${text}")
  while(text MATCHES "&#(x?)([0-9A-Fa-f]+);")
    set(reference "${CMAKE_MATCH_0}")
    if(CMAKE_MATCH_1)
      math(EXPR code "0x${CMAKE_MATCH_2}")
    else()
      set(code "${CMAKE_MATCH_2}")
    endif()
    string(ASCII ${code} character)
    string(REPLACE "${reference}" "${character}" text "${text}")
  endwhile()
  string(REPLACE "&amp;" "&" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# A C++ string literal for a text.
function(cpp_literal out text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  string(REPLACE "\n" "\\n" text "${text}")
  string(REPLACE "\r" "\\r" text "${text}")
  string(REPLACE "\t" "\\t" text "${text}")
  # "??" followed by some characters was a trigraph before C++17; harmless now,
  # but a literal split there reads the same everywhere.
  string(REPLACE "??" "?\" \"?" text "${text}")
  set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

# Calls message_callback() for every message of the catalogue held in the
# named variable, with message_source, message_translation and message_type
# (the translation's type attribute, "" when it is finished).
macro(for_each_message text_variable)
  set(rest "${${text_variable}}")
  while(TRUE)
    string(FIND "${rest}" "<message" start)
    if(start EQUAL -1)
      break()
    endif()
    string(SUBSTRING "${rest}" ${start} -1 rest)
    string(FIND "${rest}" "</message>" stop)
    if(stop EQUAL -1)
      message(FATAL_ERROR "${TS}: a <message> without its end")
    endif()
    string(SUBSTRING "${rest}" 0 ${stop} one)
    math(EXPR stop "${stop} + 10")
    string(SUBSTRING "${rest}" ${stop} -1 rest)

    set(message_source "")
    set(message_translation "")
    set(message_type "")
    string(FIND "${one}" "<source>" a)
    string(FIND "${one}" "</source>" b)
    if(a GREATER -1 AND b GREATER a)
      math(EXPR a "${a} + 8")
      math(EXPR length "${b} - ${a}")
      string(SUBSTRING "${one}" ${a} ${length} message_source)
    endif()
    string(FIND "${one}" "<translation" a)
    if(a GREATER -1)
      string(SUBSTRING "${one}" ${a} -1 tail)
      string(FIND "${tail}" ">" close)
      string(SUBSTRING "${tail}" 0 ${close} opening)
      if(opening MATCHES "type=\"([a-z]+)\"")
        set(message_type "${CMAKE_MATCH_1}")
      endif()
      if(NOT opening MATCHES "/$")
        math(EXPR close "${close} + 1")
        string(SUBSTRING "${tail}" ${close} -1 tail)
        string(FIND "${tail}" "</translation>" end)
        string(SUBSTRING "${tail}" 0 ${end} message_translation)
      endif()
    endif()
    xml_text(message_source "${message_source}")
    xml_text(message_translation "${message_translation}")
    message_callback()
  endwhile()
endmacro()

if(MODE STREQUAL "generate")
  file(READ "${TS}" ts_text)
  set(body "")
  set(count 0)
  set(seen_sources "")
  macro(message_callback)
    if(message_type STREQUAL "" AND NOT message_translation STREQUAL "")
      # The same German text in two places of the code is one text.
      string(MD5 key "${message_source}")
      if(DEFINED translation_${key})
        if(NOT translation_${key} STREQUAL message_translation)
          message(FATAL_ERROR "${TS}: \"${message_source}\" has two translations:\n"
            "  \"${translation_${key}}\"\n  \"${message_translation}\"")
        endif()
      else()
        set(translation_${key} "${message_translation}")
        cpp_literal(german "${message_source}")
        cpp_literal(translated "${message_translation}")
        string(APPEND body "    {${german},\n     ${translated}},\n")
        math(EXPR count "${count} + 1")
      endif()
    endif()
  endmacro()
  for_each_message(ts_text)
  if(count EQUAL 0)
    set(body "    {\"\", \"\"},\n")
  endif()
  file(WRITE "${OUT}.new"
    "// Generated from ${TS} by cmake/catalogue.cmake; edit the catalogue.\n"
    "#include <cstddef>\n\n#include \"i18n/language.h\"\n\nnamespace korvane {\n\n"
    "extern const CatalogueEntry ${SYMBOL}[];\nextern const std::size_t ${SYMBOL}Size;\n"
    "const CatalogueEntry ${SYMBOL}[] = {\n${body}};\nconst std::size_t ${SYMBOL}Size = ${count};\n\n"
    "}  // namespace korvane\n")
  file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
  file(REMOVE "${OUT}.new")
elseif(MODE STREQUAL "update")
  run_lupdate("${TS}" -no-obsolete)
elseif(MODE STREQUAL "check")
  file(MAKE_DIRECTORY "${WORK}")
  get_filename_component(name "${TS}" NAME)
  set(copy "${WORK}/${name}")
  configure_file("${TS}" "${copy}" COPYONLY)
  run_lupdate("${copy}")
  file(READ "${copy}" ts_text)
  set(untranslated "")
  set(stale "")
  macro(message_callback)
    if(message_type STREQUAL "vanished" OR message_type STREQUAL "obsolete")
      string(APPEND stale "  \"${message_source}\"\n")
    elseif(NOT message_type STREQUAL "" OR message_translation STREQUAL "")
      string(APPEND untranslated "  \"${message_source}\"\n")
    endif()
  endmacro()
  for_each_message(ts_text)
  set(problems "")
  if(NOT untranslated STREQUAL "")
    string(APPEND problems "Texts of the code without a translation in ${TS}:\n${untranslated}")
  endif()
  if(NOT stale STREQUAL "")
    string(APPEND problems "Texts in ${TS} that the code no longer has:\n${stale}")
  endif()
  if(NOT problems STREQUAL "")
    message(FATAL_ERROR "${problems}Run: cmake --build <build folder> --target korvane-catalogue, then translate.")
  endif()
  message(STATUS "${TS}: every text of the code is translated")
else()
  message(FATAL_ERROR "catalogue.cmake: MODE must be generate, update or check")
endif()
