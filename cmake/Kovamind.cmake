# kovamind_library(NAME [WIDGETS] LIBS ...): one static library per subsystem folder,
# built from every source file in the folder.
function(kovamind_library name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  add_library(${name} STATIC ${_src})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

# kovamind_test(NAME [GUI] SOURCES ... LIBS ...): a GoogleTest program run under CTest.
# Logic tests get a QCoreApplication, GUI tests a QApplication on the offscreen platform.
function(kovamind_test name)
  cmake_parse_arguments(ARG "GUI" "" "SOURCES;LIBS;LABELS" ${ARGN})
  if(ARG_GUI)
    set(_main ${PROJECT_SOURCE_DIR}/tests/common/main_gui.cpp)
    set(_qt Qt6::Widgets)
  else()
    set(_main ${PROJECT_SOURCE_DIR}/tests/common/main_core.cpp)
    set(_qt Qt6::Core)
  endif()
  add_executable(${name} ${ARG_SOURCES} ${_main})
  kovamind_private_user_folders(${name})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(${name} PRIVATE KOVAMIND_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} ${_qt} GTest::gtest GTest::gmock)
  # Every test needs the check that the user's own Kovamind folders stayed as they were
  # (tests/CMakeLists.txt).
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
               TIMEOUT 300
               LABELS "${ARG_LABELS}"
               FIXTURES_REQUIRED kovamind_user_folders)
endfunction()

# kovamind_private_user_folders(TARGET): the test, benchmark or fuzz program TARGET runs with HOME
# and the XDG user folders in a temporary folder of its own (tests/common/PrivateUserFolders.cpp),
# never the user's.
function(kovamind_private_user_folders target)
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/common/PrivateUserFolders.cpp)
  target_link_libraries(${target} PRIVATE Qt6::Core)
endfunction()

# kovamind_test_folder(SUBDIR LIBS ...): tests/<sub>/*_test.cpp become one logic test program,
# tests/<sub>/gui/*_test.cpp one GUI test program.
function(kovamind_test_folder sub)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB _logic CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.cpp)
  file(GLOB _gui CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/gui/*.cpp)
  if(_logic)
    kovamind_test(test_${sub} SOURCES ${_logic} LIBS ${ARG_LIBS} testsupport LABELS ${sub})
  endif()
  if(_gui)
    kovamind_test(test_${sub}_gui GUI SOURCES ${_gui} LIBS ${ARG_LIBS} testsupport LABELS ${sub})
  endif()
endfunction()
