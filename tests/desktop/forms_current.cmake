# Fails when a committed .ui form differs from what pag16000-gen-ui makes of the screens now,
# so that a control added to a screen cannot be forgotten in its Qt form.
#   cmake -DGEN=<pag16000-gen-ui> -DFORMS=<desktop/forms> -DOUT=<scratch folder> -P forms_current.cmake
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}")
execute_process(COMMAND "${GEN}" "${OUT}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "pag16000-gen-ui failed (${rc})")
endif()
file(GLOB made RELATIVE "${OUT}" "${OUT}/*.ui")
if(NOT made)
  message(FATAL_ERROR "pag16000-gen-ui wrote no form")
endif()
set(stale "")
foreach(form IN LISTS made)
  if(NOT EXISTS "${FORMS}/${form}")
    list(APPEND stale "${form} (not committed)")
  else()
    execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${OUT}/${form}" "${FORMS}/${form}"
                    RESULT_VARIABLE differs)
    if(NOT differs EQUAL 0)
      list(APPEND stale "${form}")
    endif()
  endif()
endforeach()
if(stale)
  list(JOIN stale ", " names)
  message(FATAL_ERROR
    "desktop/forms is behind the screens' control trees: ${names}. Regenerate and commit them:\n"
    "  cmake --build <build> --target pag16000-gen-ui && <build>/desktop/pag16000-gen-ui desktop/forms")
endif()
message(STATUS "desktop/forms match the screens: ${made}")
