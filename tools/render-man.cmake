# Renders a manual page for the Windows zip:
#   cmake -DMANDOC=... -DPAGE=x.1 -DTEXT=x.txt -DHTML=x.html -P render-man.cmake
# The text is plain (mandoc's overstruck bold and underline taken out) with
# CRLF line ends, as Notepad shows it; the HTML is mandoc's own.
foreach(v MANDOC PAGE TEXT HTML)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "render-man: ${v} is not set")
  endif()
endforeach()
execute_process(COMMAND ${MANDOC} -T ascii ${PAGE} OUTPUT_VARIABLE text RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "render-man: mandoc -T ascii ${PAGE} failed")
endif()
# "c\bc" is bold, "_\bc" underlined: the character alone is left.
string(ASCII 8 backspace)
string(REGEX REPLACE ".${backspace}" "" text "${text}")
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${TEXT} "${text}")
execute_process(COMMAND ${MANDOC} -T html ${PAGE} OUTPUT_FILE ${HTML} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "render-man: mandoc -T html ${PAGE} failed")
endif()
