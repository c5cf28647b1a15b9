# Finds lib3ds 1.x (Debian's lib3ds-dev, which ships no pkg-config file or CMake package).
#
#   find_package(Lib3ds [REQUIRED])
#
# Result: Lib3ds_FOUND, Lib3ds_INCLUDE_DIR, Lib3ds_LIBRARY and the imported target Lib3ds::lib3ds.

find_path(Lib3ds_INCLUDE_DIR lib3ds/file.h)
find_library(Lib3ds_LIBRARY NAMES 3ds)

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(Lib3ds REQUIRED_VARS Lib3ds_LIBRARY Lib3ds_INCLUDE_DIR)
mark_as_advanced(Lib3ds_INCLUDE_DIR Lib3ds_LIBRARY)

if(Lib3ds_FOUND AND NOT TARGET Lib3ds::lib3ds)
  add_library(Lib3ds::lib3ds UNKNOWN IMPORTED)
  set_target_properties(Lib3ds::lib3ds PROPERTIES IMPORTED_LOCATION "${Lib3ds_LIBRARY}"
                        INTERFACE_INCLUDE_DIRECTORIES "${Lib3ds_INCLUDE_DIR}")
endif()
