# Runs the configure-time check of one folder's links against its line of the dependency rule.
#   cmake -DRULE_FILE=... -DFOLDER=settings -DLINKED="text;threading" -P check_links_probe.cmake
cmake_minimum_required(VERSION 3.25)
include(${RULE_FILE})
lro_rule_check_links("${LRO_SRC_RULE}" ${FOLDER} "${LINKED}")
