# Keeps the dependency rule (dependency_rule.cmake) in the build. Each folder's library must link exactly
# the folders of its line, or configuring fails. Every header is reachable from the include path, so a
# folder's files are also checked before its library builds: each include must name a folder the rule
# lets it use, in a form the check can read. The engine's folders are one library: their includes are
# checked the same way against the engine's lines.
include(${LRO_SRC_DIR}/dependency_rule.cmake)

# Adds a check of the includes of folder (of tree, under rule "SRC" or "CORE") that target waits for.
function(lro_check_includes_before target rule tree folder)
  file(GLOB files CONFIGURE_DEPENDS ${tree}/${folder}/*.h ${tree}/${folder}/*.cpp ${tree}/${folder}/*.in)
  string(TOLOWER ${rule} kind)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/include_rule/${kind}_${folder}.checked)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DRULE_FILE=${LRO_SRC_DIR}/dependency_rule.cmake -DRULE=${rule} -DTREE=${tree}
      -DFOLDER=${folder} -DSTAMP=${stamp} -P ${LRO_SRC_DIR}/check_includes.cmake
    DEPENDS ${files} ${LRO_SRC_DIR}/check_includes.cmake ${LRO_SRC_DIR}/dependency_rule.cmake
    COMMENT "Checking the includes of ${tree}/${folder}"
    VERBATIM)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    # Nothing is built of a header alone: its check runs with every build.
    add_custom_target(${target}_${kind}_${folder}_include_rule ALL DEPENDS ${stamp})
  else()
    add_custom_target(${target}_${kind}_${folder}_include_rule DEPENDS ${stamp})
    add_dependencies(${target} ${target}_${kind}_${folder}_include_rule)
  endif()
endfunction()

get_property(lro_libraries GLOBAL PROPERTY LRO_FOLDER_LIBRARIES)
foreach(library IN LISTS lro_libraries)
  get_target_property(folder ${library} LRO_FOLDER)
  get_target_property(type ${library} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(links ${library} INTERFACE_LINK_LIBRARIES)
  else()
    get_target_property(links ${library} LINK_LIBRARIES)
  endif()
  set(linked "")
  foreach(link IN LISTS links)
    if(TARGET ${link})
      get_target_property(link_folder ${link} LRO_FOLDER)
      if(link_folder)
        list(APPEND linked ${link_folder})
      endif()
    endif()
  endforeach()
  lro_rule_check_links("${LRO_SRC_RULE}" ${folder} "${linked}")
  lro_check_includes_before(${library} SRC ${LRO_SRC_DIR} ${folder})
endforeach()

# Every folder of src/ and of core/lro/ has a line of the rule.
file(GLOB lro_src_folders LIST_DIRECTORIES true RELATIVE ${LRO_SRC_DIR} ${LRO_SRC_DIR}/*)
foreach(folder IN LISTS lro_src_folders)
  if(IS_DIRECTORY ${LRO_SRC_DIR}/${folder})
    lro_rule_uses("${LRO_SRC_RULE}" ${folder} ignored)
  endif()
endforeach()
set(lro_core_tree ${PROJECT_SOURCE_DIR}/core/lro)
file(GLOB lro_core_folders LIST_DIRECTORIES true RELATIVE ${lro_core_tree} ${lro_core_tree}/*)
foreach(folder IN LISTS lro_core_folders)
  if(IS_DIRECTORY ${lro_core_tree}/${folder})
    lro_check_includes_before(core CORE ${lro_core_tree} ${folder})
  endif()
endforeach()
