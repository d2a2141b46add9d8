# Makes the Kovamind.db supplied with the program from the schema and seed scripts of sandbox/db:
# the engines and product services keep the seed's paths under the placeholder address BASE_URL
# (a site sets its own in the designer) and carry no keys.
# Variables: SOURCE_DIR (the source tree), BASE_URL, OUTPUT (the file to write), SQLITE3 (the
# sqlite3 program).
foreach(_var SOURCE_DIR BASE_URL OUTPUT SQLITE3)
  if(NOT DEFINED ${_var} OR "${${_var}}" STREQUAL "")
    message(FATAL_ERROR "ShippedDatabase.cmake: ${_var} is not set")
  endif()
endforeach()

file(READ "${SOURCE_DIR}/sandbox/db/KovamindSchema.sql" _schema)
file(READ "${SOURCE_DIR}/sandbox/db/KovamindSeed.sql" _seed)
# The seed's "@NamePath@" placeholders are the sandbox's path constants kNamePath.
file(READ "${SOURCE_DIR}/sandbox/SandboxKeys.h" _keys)
string(REGEX MATCHALL "@[A-Za-z]+Path@" _names "${_seed}")
list(REMOVE_DUPLICATES _names)
foreach(_placeholder IN LISTS _names)
  string(REGEX REPLACE "^@(.*)@$" "\\1" _name "${_placeholder}")
  if(NOT _keys MATCHES "k${_name} =[ \t\r\n]*\"([^\"]*)\"")
    message(FATAL_ERROR "ShippedDatabase.cmake: no path k${_name} in SandboxKeys.h")
  endif()
  string(REPLACE "${_placeholder}" "${CMAKE_MATCH_1}" _seed "${_seed}")
endforeach()
string(REPLACE "@SandboxURL@" "${BASE_URL}" _seed "${_seed}")
if(_seed MATCHES "@[A-Za-z]+@")
  message(FATAL_ERROR "ShippedDatabase.cmake: placeholder ${CMAKE_MATCH_0} left in the seed")
endif()

get_filename_component(_folder "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${_folder}")
set(_script "${OUTPUT}.sql")
file(WRITE "${_script}" "PRAGMA journal_mode=DELETE;\nBEGIN;\n${_schema}\n${_seed}\nCOMMIT;\n")
file(REMOVE "${OUTPUT}")
execute_process(COMMAND "${SQLITE3}" -bail "${OUTPUT}" INPUT_FILE "${_script}"
                RESULT_VARIABLE _result ERROR_VARIABLE _error OUTPUT_QUIET)
file(REMOVE "${_script}")
if(NOT _result EQUAL 0)
  file(REMOVE "${OUTPUT}")
  message(FATAL_ERROR "ShippedDatabase.cmake: sqlite3 failed: ${_error}")
endif()
