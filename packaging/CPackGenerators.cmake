# Read by cpack for each generator: the .deb packs the system layout under /, the .tar.gz the
# per-user layout with its install.sh.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_COMPONENTS_ALL system)
  set(CPACK_PACKAGING_INSTALL_PREFIX "/")
elseif(CPACK_GENERATOR STREQUAL "TGZ")
  set(CPACK_COMPONENTS_ALL user)
endif()
