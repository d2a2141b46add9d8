# What the packages hold, as two install components of the same files:
#   user    the .tar.gz for a per-user install: lib/kovamind (the program folder), share/ (menu
#           entry, icons) and install.sh, which copies them under ~/.local
#   system  the .deb: /opt/kovamind (the program folder, read-only for users), /usr/bin/kovamind,
#           /usr/share/applications and /usr/share/icons
# The program folder holds the program, the site defaults, the supplied database and the licence
# texts of what the program links. Tests, benchmarks, the sandbox and the developer programs are in
# no component. `cmake --install <build> --component user|system --prefix <folder>` lays either out.
set(KOVAMIND_PACKAGE_BASE_URL "https://services.kovamind.example"
    CACHE STRING "Address in front of the paths of the engines and product services of the supplied database")

find_program(KOVAMIND_SQLITE3 sqlite3)
set(_pkg_src ${PROJECT_SOURCE_DIR}/packaging)
set(_pkg_out ${PROJECT_BINARY_DIR}/packaging)

# The desktop entry: the system one starts the program in /opt; install.sh writes the user's own
# path into the user one.
foreach(_layout user system)
  if(_layout STREQUAL "system")
    set(KOVAMIND_DESKTOP_EXEC /opt/kovamind/Kovamind)
  else()
    set(KOVAMIND_DESKTOP_EXEC kovamind)
  endif()
  configure_file(${_pkg_src}/kovamind.desktop.in ${_pkg_out}/${_layout}/kovamind.desktop @ONLY)
endforeach()
file(CREATE_LINK /opt/kovamind/Kovamind ${_pkg_out}/system/kovamind SYMBOLIC)

# Debian packages whose code is in the program without a NEEDED entry: compiled-in headers, the
# database plug-in Qt loads with its library and the image plug-in that reads TIFF sources.
# libcurl, the LDAP client, OpenSSL (libssl3 holds libcrypto and the TLS library) and Poppler's Qt
# binding are opened when first needed (not NEEDED entries), so they are named here and in the
# package's dependencies.
set(_licence_extras nlohmann-json3-dev libqt6sql6-sqlite libsqlite3-0 qt6-image-formats-plugins libtiff6
                    libcurl4 libldap-2.5-0 libssl3 libpoppler-qt6-3)

function(kovamind_install_layout component program_dir share_dir)
  install(TARGETS Kovamind RUNTIME DESTINATION ${program_dir} COMPONENT ${component})
  install(FILES ${PROJECT_SOURCE_DIR}/app/Kovamind.defaults.ini DESTINATION ${program_dir} COMPONENT ${component})
  install(FILES ${_pkg_out}/${component}/kovamind.desktop DESTINATION ${share_dir}/applications
          COMPONENT ${component})
  install(FILES ${_pkg_src}/kovamind.png DESTINATION ${share_dir}/icons/hicolor/256x256/apps COMPONENT ${component})
  install(FILES ${_pkg_src}/kovamind.svg DESTINATION ${share_dir}/icons/hicolor/scalable/apps COMPONENT ${component})
  # Made while installing, from the sources and the built program: the supplied database and the
  # licence texts.
  install(CODE "
    set(_folder \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${program_dir}\")
    execute_process(COMMAND \"${CMAKE_COMMAND}\" -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
                      -DBASE_URL=${KOVAMIND_PACKAGE_BASE_URL} \"-DOUTPUT=\${_folder}/Kovamind.db\"
                      -DSQLITE3=${KOVAMIND_SQLITE3} -P ${_pkg_src}/ShippedDatabase.cmake
                    RESULT_VARIABLE _result)
    if(NOT _result EQUAL 0)
      message(FATAL_ERROR \"Kovamind.db could not be made\")
    endif()
    execute_process(COMMAND \"${CMAKE_COMMAND}\" \"-DPROGRAM=$<TARGET_FILE:Kovamind>\"
                      \"-DOUTPUT_DIR=\${_folder}/licenses\" -DARCH=${CMAKE_LIBRARY_ARCHITECTURE}
                      \"-DEXTRA_PACKAGES=${_licence_extras}\" -P ${_pkg_src}/Licenses.cmake
                    RESULT_VARIABLE _result)
    if(NOT _result EQUAL 0)
      message(FATAL_ERROR \"the licence texts could not be collected\")
    endif()
  " COMPONENT ${component})
endfunction()

kovamind_install_layout(user lib/kovamind share)
install(PROGRAMS ${_pkg_src}/install.sh DESTINATION . COMPONENT user)

kovamind_install_layout(system opt/kovamind usr/share)
install(FILES ${_pkg_out}/system/kovamind DESTINATION usr/bin COMPONENT system)
# The site defaults are the administrator's to edit: an upgrade keeps an edited file.
file(WRITE ${_pkg_out}/system/conffiles "/opt/kovamind/Kovamind.defaults.ini\n")

set(CPACK_PACKAGE_NAME kovamind)
set(CPACK_PACKAGE_VENDOR Kovamind)
set(CPACK_PACKAGE_CONTACT "Kovamind <support@kovamind.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "AI assistants beside the ERP: questions, bill creation from documents, knowledge upload")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME kovamind-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_GENERATOR TGZ DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt6sql6-sqlite, qt6-image-formats-plugins, libcurl4, libldap-2.5-0, libssl3, libpoppler-qt6-3")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${_pkg_out}/system/conffiles)
# Each generator packs its own component (see packaging/CPackGenerators.cmake).
set(CPACK_PROJECT_CONFIG_FILE ${_pkg_src}/CPackGenerators.cmake)
include(CPack)
