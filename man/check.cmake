# The test man_complete: PO translates every paragraph of the manual page
# PAGE as it is today, none of them fuzzy. Run with -DPAGE=... -DPO=...
# -DOUT=<scratch dir> -DUPDATEPO=... -DMSGATTRIB=...

file(MAKE_DIRECTORY ${OUT})
get_filename_component(name ${PO} NAME)
configure_file(${PO} ${OUT}/${name} COPYONLY)
execute_process(COMMAND ${UPDATEPO} -f man -M UTF-8 -m ${PAGE} -p ${OUT}/${name}
  RESULT_VARIABLE r ERROR_VARIABLE e)
if(NOT r EQUAL 0)
  message(FATAL_ERROR "po4a-updatepo failed: ${e}")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/../po/unfinished.cmake)
unfinished_entries(${OUT}/${name} faults)
if(faults)
  message(FATAL_ERROR "${PO} lacks the translation of paragraphs of ${PAGE} "
    "(cmake --build build --target man-po, then translate):\n${faults}")
endif()
