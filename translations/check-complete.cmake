# cmake -DLUPDATE=… -DGENERATE_PROJECT=… -DPROJECT_IN=…/quillet_project.cmake
#   -DTS_FILES="a.ts|b.ts" -DWORK=… -P check-complete.cmake
#
# Reads the program's sources into copies of its catalogs, as `ninja update_translations`
# would, and fails on any text the copies leave without a translation: a text added to
# the code and never translated, or one whose source changed since.
set(project_json ${WORK}/project.json)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} -DIN_FILE=${PROJECT_IN} -DOUT_FILE=${project_json}
  -P ${GENERATE_PROJECT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the lupdate project could not be made from ${PROJECT_IN}")
endif()
string(REPLACE "|" ";" TS_FILES "${TS_FILES}")
set(copies)
foreach(ts IN LISTS TS_FILES)
  get_filename_component(name ${ts} NAME)
  configure_file(${ts} ${WORK}/${name} COPYONLY)
  list(APPEND copies ${WORK}/${name})
endforeach()
execute_process(COMMAND ${LUPDATE} -silent -project ${project_json} -locations none
  -no-obsolete -ts ${copies} RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "lupdate failed: ${errors}")
endif()
set(missing 0)
foreach(copy IN LISTS copies)
  file(READ ${copy} catalog)
  # Each message on its own, so that the untranslated ones can be named.
  string(REGEX MATCHALL "<message[^>]*>[^<]*<source>[^<]*</source>[^<]*<translation type=\"unfinished\""
    unfinished "${catalog}")
  foreach(message IN LISTS unfinished)
    string(REGEX REPLACE ".*<source>([^<]*)</source>.*" "\\1" source "${message}")
    get_filename_component(name ${copy} NAME)
    message(SEND_ERROR "${name}: no translation of \"${source}\"")
    math(EXPR missing "${missing} + 1")
  endforeach()
endforeach()
if(missing GREATER 0)
  message(FATAL_ERROR "${missing} texts without a translation: run `ninja update_translations` and translate them in translations/")
endif()
