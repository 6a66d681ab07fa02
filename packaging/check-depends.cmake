# Run by CPack after it has made the package: check-depends on each package
# file, against the root of a cross build where there is one. A package it
# refuses is removed, and CPack fails.
foreach(package ${CPACK_PACKAGE_FILES})
  execute_process(COMMAND "${CMAKE_CURRENT_LIST_DIR}/check-depends" "${package}" ${CPACK_LORENZ_FLIGHT_ROOT}
                  RESULT_VARIABLE result OUTPUT_VARIABLE report ERROR_VARIABLE report)
  if(NOT result EQUAL 0)
    file(REMOVE ${CPACK_PACKAGE_FILES})
    message(FATAL_ERROR "${report}")
  endif()
endforeach()
