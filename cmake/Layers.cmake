# The layers of src/. Each folder is a layer made of the libraries named here; it may include the
# headers of the layers listed after INCLUDES (and its own), and link only their libraries.
#
#   platform < values < level < import, textures < verify, view, export < actions < faces, shell < app, cli
#
# faces/qt, faces/scripted and faces/console are the faces of the program: they implement the
# interfaces that platform declares (UserInterface and the windows' logic) and may use what they
# show (the view, the model-format table, the actions' dialog logic); nothing below includes them.
# Only the app shows windows, so only it may include faces/qt; pondrel-cli may use everything else.
#
# Two checks read this table. pondrel_check_layer_links() (called at the end of src/CMakeLists.txt)
# refuses to configure when a library links a layer it may not; scripts/check-layers (the CTest test
# "layers.includes") fails with FILE:LINE when a file under src/ includes a header of a layer its
# folder may not include. scripts/check-layers reads the pondrel_layer() lines below as text, so
# keep each on one line.

set_property(GLOBAL PROPERTY PONDREL_LAYERS "")

# pondrel_layer(FOLDER LIBRARIES targets... INCLUDES folders...)
function(pondrel_layer folder)
  cmake_parse_arguments(ARG "" "" "LIBRARIES;INCLUDES" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY PONDREL_LAYERS "${folder}")
  set_property(GLOBAL PROPERTY "PONDREL_LAYER_LIBRARIES_${folder}" "${ARG_LIBRARIES}")
  set_property(GLOBAL PROPERTY "PONDREL_LAYER_INCLUDES_${folder}" "${ARG_INCLUDES}")
endfunction()

pondrel_layer(platform          LIBRARIES pondrel_platform           INCLUDES)
pondrel_layer(values            LIBRARIES pondrel_values             INCLUDES platform)
pondrel_layer(level             LIBRARIES pondrel_level              INCLUDES values platform)
pondrel_layer(import            LIBRARIES pondrel_import             INCLUDES level values platform)
pondrel_layer(textures          LIBRARIES pondrel_textures           INCLUDES level values platform)
pondrel_layer(verify            LIBRARIES pondrel_verify             INCLUDES textures level values platform)
pondrel_layer(view              LIBRARIES pondrel_view               INCLUDES textures level values platform)
pondrel_layer(export            LIBRARIES pondrel_export             INCLUDES import textures level values platform)
pondrel_layer(actions           LIBRARIES pondrel_actions            INCLUDES export view verify import textures level values platform)
pondrel_layer(faces/qt          LIBRARIES pondrel_faces_qt           INCLUDES actions export view verify import textures level values platform)
pondrel_layer(faces/scripted    LIBRARIES pondrel_faces_scripted     INCLUDES actions export view verify import textures level values platform)
pondrel_layer(faces/console     LIBRARIES pondrel_faces_console      INCLUDES actions export view verify import textures level values platform)
pondrel_layer(shell             LIBRARIES pondrel_shell              INCLUDES actions export view verify import textures level values platform)
pondrel_layer(app               LIBRARIES pondrel                    INCLUDES shell actions view faces/qt platform)
pondrel_layer(cli               LIBRARIES pondrel_cli_lib pondrel_cli_pages pondrel_cli_actions pondrel_cli_render pondrel-cli INCLUDES shell actions export view verify import textures level values faces/console faces/scripted platform)

# Fails the configuration when a library of a layer links a library of a layer that the table does
# not let it include: the link lines and the table must tell the same story.
function(pondrel_check_layer_links)
  get_property(folders GLOBAL PROPERTY PONDREL_LAYERS)
  foreach(folder IN LISTS folders)
    get_property(libraries GLOBAL PROPERTY "PONDREL_LAYER_LIBRARIES_${folder}")
    foreach(library IN LISTS libraries)
      set(layer_of_${library} "${folder}")
    endforeach()
  endforeach()
  set(problems "")
  foreach(folder IN LISTS folders)
    get_property(libraries GLOBAL PROPERTY "PONDREL_LAYER_LIBRARIES_${folder}")
    get_property(allowed GLOBAL PROPERTY "PONDREL_LAYER_INCLUDES_${folder}")
    foreach(library IN LISTS libraries)
      if(NOT TARGET ${library})
        continue()
      endif()
      get_target_property(links ${library} LINK_LIBRARIES)
      if(NOT links)
        continue()
      endif()
      foreach(link IN LISTS links)
        if(NOT DEFINED layer_of_${link})
          continue()
        endif()
        set(linked "${layer_of_${link}}")
        if(NOT linked STREQUAL folder AND NOT linked IN_LIST allowed)
          string(APPEND problems "\n  ${library} (${folder}) links ${link} (${linked})")
        endif()
      endforeach()
    endforeach()
  endforeach()
  if(problems)
    message(FATAL_ERROR "Links across the layers of cmake/Layers.cmake:${problems}")
  endif()
endfunction()
