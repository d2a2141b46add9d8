# Copies the licence texts of what the program links into OUTPUT_DIR: for every library the
# program names (its NEEDED entries) and every package in EXTRA_PACKAGES (code compiled in, plug-ins
# loaded at run time), the Debian package's /usr/share/doc/<package>/copyright as
# <package>.copyright.
# Variables: PROGRAM (the built program file), OUTPUT_DIR, ARCH (the multiarch folder name, such as
# x86_64-linux-gnu), EXTRA_PACKAGES (a list).
foreach(_var PROGRAM OUTPUT_DIR ARCH)
  if(NOT DEFINED ${_var} OR "${${_var}}" STREQUAL "")
    message(FATAL_ERROR "Licenses.cmake: ${_var} is not set")
  endif()
endforeach()

find_program(_objdump objdump REQUIRED)
find_program(_dpkg_query dpkg-query REQUIRED)
execute_process(COMMAND "${_objdump}" -p "${PROGRAM}" OUTPUT_VARIABLE _headers RESULT_VARIABLE _result)
if(NOT _result EQUAL 0)
  message(FATAL_ERROR "Licenses.cmake: cannot read ${PROGRAM}")
endif()
string(REGEX MATCHALL "NEEDED +[^\n]+" _needed "${_headers}")
set(_patterns)
foreach(_entry IN LISTS _needed)
  string(REGEX REPLACE "NEEDED +" "" _library "${_entry}")
  string(STRIP "${_library}" _library)
  list(APPEND _patterns "*/${ARCH}/${_library}")
endforeach()

# One query for all libraries: "package:arch: /path" lines.
set(_packages ${EXTRA_PACKAGES})
if(_patterns)
  execute_process(COMMAND "${_dpkg_query}" -S ${_patterns} OUTPUT_VARIABLE _owners ERROR_VARIABLE _unowned
                  RESULT_VARIABLE _result)
  string(REGEX MATCHALL "(^|\n)[^:\n]+" _lines "${_owners}")
  foreach(_line IN LISTS _lines)
    string(STRIP "${_line}" _package)
    # "pkg1, pkg2: /path" when several packages share a path.
    string(REPLACE ", " ";" _package "${_package}")
    list(APPEND _packages ${_package})
  endforeach()
  if(NOT _result EQUAL 0)
    message(WARNING "Licenses.cmake: a library belongs to no package: ${_unowned}")
  endif()
endif()
list(REMOVE_DUPLICATES _packages)
list(SORT _packages)

file(MAKE_DIRECTORY "${OUTPUT_DIR}")
foreach(_package IN LISTS _packages)
  set(_copyright "/usr/share/doc/${_package}/copyright")
  if(NOT EXISTS "${_copyright}")
    message(FATAL_ERROR "Licenses.cmake: ${_package} has no ${_copyright}")
  endif()
  file(READ "${_copyright}" _text)
  file(WRITE "${OUTPUT_DIR}/${_package}.copyright" "${_text}")
endforeach()
