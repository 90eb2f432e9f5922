# unfinished_entries(PO OUT): sets OUT to a line for each entry of the
# catalogue PO that is untranslated or fuzzy ("  untranslated: msgid ...").
# Needs MSGATTRIB. Included by the completeness checks of the program's
# catalogues and of the manual pages' translations.
function(unfinished_entries po out)
  set(faults "")
  foreach(kind untranslated only-fuzzy)
    execute_process(COMMAND ${MSGATTRIB} --${kind} --no-obsolete --no-wrap ${po}
      OUTPUT_VARIABLE found RESULT_VARIABLE r ERROR_VARIABLE e)
    if(NOT r EQUAL 0)
      message(FATAL_ERROR "msgattrib failed: ${e}")
    endif()
    # The header entry (msgid "") is no text to translate.
    string(REGEX MATCHALL "\nmsgid \"[^\n]+" ids "\n${found}")
    foreach(id ${ids})
      string(STRIP "${id}" id)
      string(APPEND faults "  ${kind}: ${id}\n")
    endforeach()
  endforeach()
  set(${out} "${faults}" PARENT_SCOPE)
endfunction()
