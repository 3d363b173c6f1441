# The dependency rule, as data: each folder and the folders it uses directly. A folder may use those and
# what they use in turn; nothing else. The build checks every folder's links and includes against these
# lines, and a test checks README.md's tables against them.

# The application's folders (src/): each a library that links exactly the folders on its line (and core).
set(LRO_SRC_RULE
  "app: session events"
  "session: upload"
  "upload: state window threading"
  "events: state window threading"
  "window: text"
  "state: settings threading"
  "settings: text threading"
  "text: config"
  "threading:"
  "config:")

# The engine's folders (core/lro/): one library, so only the includes keep this rule.
set(LRO_CORE_RULE
  "events: upload api util"
  "queue: upload api runtime util"
  "upload: api runtime util"
  "api: runtime util"
  "runtime:"
  "util:")

# The folders on folder's line of rule (a list as above): in out. Fails for a folder with no line.
function(lro_rule_uses rule folder out)
  foreach(line IN LISTS rule)
    if(line MATCHES "^([a-z_]+):(.*)$" AND CMAKE_MATCH_1 STREQUAL folder)
      string(STRIP "${CMAKE_MATCH_2}" uses)
      if(uses)
        string(REGEX REPLACE "[ ]+" ";" uses "${uses}")
      endif()
      set(${out} "${uses}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "The dependency rule has no line for the folder ${folder}: add one.")
endfunction()

# The folders that folder may use, directly or through another: in out.
function(lro_rule_reach rule folder out)
  set(reach "")
  lro_rule_uses("${rule}" ${folder} todo)
  while(todo)
    list(POP_FRONT todo current)
    if(current IN_LIST reach)
      continue()
    endif()
    list(APPEND reach ${current})
    lro_rule_uses("${rule}" ${current} next)
    list(APPEND todo ${next})
  endwhile()
  set(${out} "${reach}" PARENT_SCOPE)
endfunction()

# Fails unless linked (the folders a library links directly) is exactly folder's line of rule.
function(lro_rule_check_links rule folder linked)
  lro_rule_uses("${rule}" ${folder} expected)
  list(SORT expected)
  list(REMOVE_DUPLICATES linked)
  list(SORT linked)
  if(NOT "${linked}" STREQUAL "${expected}")
    list(JOIN linked ", " have)
    list(JOIN expected ", " want)
    message(FATAL_ERROR "src/${folder} links the folders [${have}] but its line of the dependency rule "
      "(src/dependency_rule.cmake) names [${want}]: change the links, or the rule and README.md together.")
  endif()
endfunction()
