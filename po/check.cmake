# The test po_complete: LANG.po translates every text that the sources mark
# today, none of them fuzzy, each format with the conversions of its
# English, and every translation can be written in Big5 (a Big5 console is
# shown the catalogue converted). Run with -DPO=LANG.po -DOUT=<scratch dir>
# -DXGETTEXT=... -DMSGMERGE=... -DMSGATTRIB=... -DMSGCONV=... -DMSGFMT=...
# -DARGS=<xgettext arguments, ;-separated>.

file(MAKE_DIRECTORY ${OUT})
execute_process(COMMAND ${XGETTEXT} ${ARGS} -o ${OUT}/now.pot RESULT_VARIABLE r ERROR_VARIABLE e)
if(NOT r EQUAL 0)
  message(FATAL_ERROR "xgettext failed: ${e}")
endif()
execute_process(COMMAND ${MSGMERGE} --quiet -o ${OUT}/merged.po ${PO} ${OUT}/now.pot
  RESULT_VARIABLE r ERROR_VARIABLE e)
if(NOT r EQUAL 0)
  message(FATAL_ERROR "msgmerge failed: ${e}")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/unfinished.cmake)
unfinished_entries(${OUT}/merged.po faults)
if(faults)
  message(FATAL_ERROR "${PO} lacks the translation of texts the sources mark "
    "(cmake --build build --target pot, then translate):\n${faults}")
endif()

execute_process(COMMAND ${MSGFMT} --check --statistics -o ${OUT}/check.mo ${PO}
  RESULT_VARIABLE r ERROR_VARIABLE e)
if(NOT r EQUAL 0)
  message(FATAL_ERROR "msgfmt --check refuses ${PO}:\n${e}")
endif()
execute_process(COMMAND ${MSGCONV} --to-code=BIG5 -o ${OUT}/big5.po ${PO}
  RESULT_VARIABLE r ERROR_VARIABLE e)
if(NOT r EQUAL 0)
  message(FATAL_ERROR "${PO} holds a character Big5 cannot write:\n${e}")
endif()
