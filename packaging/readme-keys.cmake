# Reads the README's key table (the rows under its "## Keys" heading), for
# the documents that list the keys outside the README: the manual page and
# the Windows readme. Both take the rows from here, so none can drift apart
# from the README.
#
#   include(readme-keys.cmake)
#   readme_keys(README KEYS_VARIABLE ACTIONS_VARIABLE)
#
# sets the two variables to lists of the same length, the keys and what
# each does, in the README's order, the Markdown backquotes taken out.
function(readme_keys readme keys_variable actions_variable)
  file(STRINGS "${readme}" lines)
  set(in_keys FALSE)
  set(keys "")
  set(actions "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^## ")
      if(line STREQUAL "## Keys")
        set(in_keys TRUE)
      elseif(in_keys)
        break()
      endif()
      continue()
    endif()
    if(NOT in_keys OR NOT line MATCHES "^\\|(.*)\\|[ \t]*$")
      continue()
    endif()
    # "| key | what it does |"; the header row and the rule below it are skipped.
    string(REGEX MATCH "^\\|([^|]*)\\|([^|]*)\\|[ \t]*$" cells "${line}")
    if(NOT cells)
      message(FATAL_ERROR "${readme}: a key table row that does not have two cells: ${line}")
    endif()
    string(STRIP "${CMAKE_MATCH_1}" key)
    string(STRIP "${CMAKE_MATCH_2}" action)
    if(key STREQUAL "Key" OR key MATCHES "^[-: ]+$")
      continue()
    endif()
    string(REPLACE "`" "" key "${key}")
    string(REPLACE "`" "" action "${action}")
    list(APPEND keys "${key}")
    list(APPEND actions "${action}")
  endforeach()
  if(NOT keys)
    message(FATAL_ERROR "${readme}: no key table under a \"## Keys\" heading")
  endif()
  set(${keys_variable} "${keys}" PARENT_SCOPE)
  set(${actions_variable} "${actions}" PARENT_SCOPE)
endfunction()
