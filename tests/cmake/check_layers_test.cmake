# The layers' check over a fixture of units with wrong includes: it fails,
# naming each of them and nothing else.
#   cmake -DSOURCE=dir -P check_layers_test.cmake
execute_process(
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${SOURCE}/tests/cmake/layers_fixture
          -P ${SOURCE}/cmake/check_layers.cmake
  RESULT_VARIABLE result ERROR_VARIABLE output OUTPUT_VARIABLE output)
if(result EQUAL 0)
  message(FATAL_ERROR "the check passed the fixture:\n${output}")
endif()
set(expected
  "src/acoustics/wave.cpp:3: \"cli/commands.h\" is of the cli layer, which acoustics may not use"
  "src/formats/sheet.cpp:2: \"../menu/menu.h\" is of the menu layer, which formats may not use"
  "src/menu/dialogue.cpp:4: \"acoustics/acoustics.h\" is of the acoustics layer, which menu may not use"
  "src/tools/tool.cpp: src/tools is not the folder of a layer"
  "tests/menu/menu_test.cpp:2: \"formats/csv.h\" is of the formats layer, which menu may not use"
  "5 faults in the layers")
foreach(line ${expected})
  string(FIND "${output}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the check did not say\n  ${line}\nbut:\n${output}")
  endif()
endforeach()
string(REGEX MATCHALL "[^\n]+ may not use" named "${output}")
list(LENGTH named count)
if(NOT count EQUAL 4)
  message(FATAL_ERROR "the check named ${count} includes, not 4:\n${output}")
endif()
