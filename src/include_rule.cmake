# Keeps the dependency rule at the level of includes: every header is reachable from this folder, so a
# library that does not link a folder could still include it. Each folder's files are checked before its
# library builds; a folder may include the folders its library links, directly or through another.

# The folders whose libraries target links, directly or through another: in out.
function(lro_folders_used target out)
  set(seen "")
  set(todo ${target})
  set(folders "")
  while(todo)
    list(POP_FRONT todo current)
    if(NOT TARGET ${current} OR current IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${current})
    get_target_property(folder ${current} LRO_FOLDER)
    if(folder AND NOT current STREQUAL target)
      list(APPEND folders ${folder})
    endif()
    get_target_property(type ${current} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links ${current} INTERFACE_LINK_LIBRARIES)
    else()
      get_target_property(links ${current} LINK_LIBRARIES)
    endif()
    if(links)
      list(APPEND todo ${links})
    endif()
  endwhile()
  list(REMOVE_DUPLICATES folders)
  set(${out} ${folders} PARENT_SCOPE)
endfunction()

get_property(lro_libraries GLOBAL PROPERTY LRO_FOLDER_LIBRARIES)
foreach(library IN LISTS lro_libraries)
  get_target_property(folder ${library} LRO_FOLDER)
  lro_folders_used(${library} used)
  file(GLOB files CONFIGURE_DEPENDS ${LRO_SRC_DIR}/${folder}/*.h ${LRO_SRC_DIR}/${folder}/*.cpp
    ${LRO_SRC_DIR}/${folder}/*.in)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/include_rule/${folder}.checked)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DSRC_DIR=${LRO_SRC_DIR} -DFOLDER=${folder} "-DUSED=${used}" -DSTAMP=${stamp}
      -P ${LRO_SRC_DIR}/check_includes.cmake
    DEPENDS ${files} ${LRO_SRC_DIR}/check_includes.cmake
    COMMENT "Checking the includes of src/${folder}"
    VERBATIM)
  add_custom_target(${library}_include_rule DEPENDS ${stamp})
  add_dependencies(${library} ${library}_include_rule)
endforeach()
