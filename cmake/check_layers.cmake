# Checks that every unit of src/ and of tests/LAYER/ includes headers of its
# own layer and of the layers it may use (layers.cmake) only, even those
# whose names go unused:
#   cmake -DSOURCE=dir -P check_layers.cmake
# Files directly in src/ are main and may include any layer; the tests may
# also include the test helpers in tests/. Fails naming each file and line.
cmake_minimum_required(VERSION 3.16)
include(${CMAKE_CURRENT_LIST_DIR}/layers.cmake)

# The layer a header at absolute path `path` is of: a layer's name, "main",
# "helper" (a test helper) or "" (no layer: a folder of src/ that is none).
# `name` as included stands for a header that is not there (a generated one).
function(layer_of path name out)
  file(RELATIVE_PATH rel ${SOURCE} ${path})
  if(NOT EXISTS ${path})
    set(rel src/${name})
  endif()
  if(rel MATCHES "^src/([^/]+)/")
    set(folder ${CMAKE_MATCH_1})
    if(folder IN_LIST RODELAK_LAYERS)
      set(${out} ${folder} PARENT_SCOPE)
    else()
      set(${out} "" PARENT_SCOPE)
    endif()
  elseif(rel MATCHES "^src/[^/]+$")
    set(${out} main PARENT_SCOPE)
  elseif(rel MATCHES "^tests/([^/]+)/" AND CMAKE_MATCH_1 IN_LIST RODELAK_LAYERS)
    set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
  elseif(rel MATCHES "^tests/[^/]+$")
    set(${out} helper PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

set(globs ${SOURCE}/src/*.cpp ${SOURCE}/src/*.h)
foreach(layer ${RODELAK_LAYERS})
  list(APPEND globs ${SOURCE}/tests/${layer}/*.cpp ${SOURCE}/tests/${layer}/*.h)
endforeach()
file(GLOB_RECURSE units ${globs})
list(SORT units)

set(faults "")
foreach(unit ${units})
  file(RELATIVE_PATH rel ${SOURCE} ${unit})
  get_filename_component(dir ${unit} DIRECTORY)
  layer_of(${unit} "" layer)
  if(layer STREQUAL "")
    file(RELATIVE_PATH folder ${SOURCE} ${dir})
    list(APPEND faults "${rel}: ${folder} is not the folder of a layer")
    continue()
  endif()
  # One list element per line; the characters that lists treat specially
  # cannot be part of an include's name here.
  file(READ ${unit} text)
  string(REGEX REPLACE "[][;\\]" "_" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
      continue()
    endif()
    set(name ${CMAKE_MATCH_1})
    # Found as the compiler finds it: beside the unit, else under src/ (or
    # tests/, for a test).
    get_filename_component(path ${name} ABSOLUTE BASE_DIR ${dir})
    if(NOT EXISTS ${path} AND rel MATCHES "^tests/")
      get_filename_component(path ${name} ABSOLUTE BASE_DIR ${SOURCE}/tests)
    endif()
    if(NOT EXISTS ${path})
      get_filename_component(path ${name} ABSOLUTE BASE_DIR ${SOURCE}/src)
    endif()
    layer_of(${path} ${name} used)
    if(layer STREQUAL "main" OR used STREQUAL layer OR
       used IN_LIST RODELAK_LAYER_USES_${layer} OR
       (used STREQUAL "helper" AND rel MATCHES "^tests/"))
      continue()
    endif()
    if(used STREQUAL "")
      set(used "no")
    else()
      set(used "the ${used}")
    endif()
    list(APPEND faults
         "${rel}:${number}: \"${name}\" is of ${used} layer, which ${layer} may not use")
  endforeach()
endforeach()

if(faults)
  list(LENGTH faults count)
  foreach(fault IN LISTS faults)
    message("${fault}")
  endforeach()
  message(FATAL_ERROR "${count} faults in the layers")
endif()
list(LENGTH units count)
message(STATUS "${count} files, each including its own and its allowed layers only")
