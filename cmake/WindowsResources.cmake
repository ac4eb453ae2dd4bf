# tavolix_windows_resources(target DESCRIPTION text MANIFEST file
#                           [INTERNAL_NAME name] [ICON file])
# Gives a Windows executable the application icon, its manifest (a template:
# @PROJECT_VERSION@ is filled in) and a version block with the project's
# version numbers and the strings of res/version.h.
function(tavolix_windows_resources target)
  cmake_parse_arguments(R "" "DESCRIPTION;MANIFEST;INTERNAL_NAME;ICON" "" ${ARGN})
  set(R_TARGET ${target})
  if(NOT R_INTERNAL_NAME)
    set(R_INTERNAL_NAME ${target})
  endif()
  if(NOT R_ICON)
    set(R_ICON ${PROJECT_SOURCE_DIR}/res/icons/tavolix.ico)
  endif()
  set(R_ORIGINAL_FILENAME ${target}.exe)
  get_filename_component(manifest_name ${R_MANIFEST} NAME)
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources)
  configure_file(${R_MANIFEST} ${generated}/${manifest_name} @ONLY)
  set(R_MANIFEST ${generated}/${manifest_name})
  configure_file(${PROJECT_SOURCE_DIR}/res/windows/app.rc.in ${generated}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${generated}/${target}.rc)
  target_link_libraries(${target} PRIVATE tavolix_res_version)
  set_property(SOURCE ${generated}/${target}.rc APPEND PROPERTY OBJECT_DEPENDS
               ${R_ICON} ${R_MANIFEST})
endfunction()
