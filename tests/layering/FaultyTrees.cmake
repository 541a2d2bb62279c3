# Runs CheckLayering.cmake on small trees: a sound one must pass, and each tree with one fault must fail
# with the sentence naming it.
#
#   cmake -DCHECK=<CheckLayering.cmake> -DWORK=<scratch folder> -P FaultyTrees.cmake

cmake_minimum_required(VERSION 3.25)

set(_table [=[
| folder | library | stands on | holds |
|---|---|---|---|
| `model/` | `brisma_model` | Qt Core | values |
| `kit/` | `brisma_kit` | model | controls |
| `actions/` | `brisma_actions` | kit | seams |
| `shell/` | `brisma_shell` | everything above | the window |
| `helper/` | program `Helper` | nothing of ours but `model/Value` | a separate program |
]=])

# The sound tree: each folder includes only what it stands on, directly or not, and links what it includes.
function(write_sound_tree root)
  file(REMOVE_RECURSE ${root})
  file(WRITE ${root}/docs/architecture.md "${_table}")
  file(WRITE ${root}/Cadrion/model/Value.h "#pragma once\n")
  file(WRITE ${root}/Cadrion/model/CMakeLists.txt "brisma_library(NAME brisma_model DEPS Qt6::Core)\n")
  file(WRITE ${root}/Cadrion/kit/Control.h "#pragma once\n#include \"Cadrion/model/Value.h\"\n")
  file(WRITE ${root}/Cadrion/kit/CMakeLists.txt "brisma_library(NAME brisma_kit DEPS brisma_model)\n")
  file(WRITE ${root}/Cadrion/actions/Hub.cpp "#include \"Cadrion/kit/Control.h\"\n#include \"Cadrion/model/Value.h\"\n")
  file(WRITE ${root}/Cadrion/actions/CMakeLists.txt "brisma_library(NAME brisma_actions DEPS brisma_kit brisma_model)\n")
  file(WRITE ${root}/Cadrion/shell/Window.cpp "#include \"Cadrion/actions/Hub.h\"\n  #  include \"Cadrion/shell/Window.h\"\n")
  file(WRITE ${root}/Cadrion/shell/CMakeLists.txt
    "add_library(brisma_shell STATIC Window.cpp)\ntarget_link_libraries(brisma_shell PUBLIC brisma_actions\n  Qt6::Widgets)\n")
  file(WRITE ${root}/Cadrion/Resources/icon.svg "<svg/>\n")
  file(WRITE ${root}/helper/Main.cpp "#include <cstdio>\n#include \"Cadrion/model/Value.h\"\n")
  file(WRITE ${root}/helper/CMakeLists.txt
    "add_executable(Helper Main.cpp \${CMAKE_SOURCE_DIR}/Cadrion/model/Value.cpp)\ntarget_link_libraries(Helper PRIVATE brisma_helper_core Qt6::Core)\n")
endfunction()

# One fault each: the file written over the sound tree, its text, and the sentence the check must print.
set(_cases
  "upward include@@Cadrion/model/Value.h@@#include \"Cadrion/kit/Control.h\"@@Cadrion/model/Value.h includes Cadrion/kit/, which model/ does not stand on"
  "include of a higher sibling@@Cadrion/kit/Control.cpp@@  #include \"Cadrion/actions/Hub.h\"@@Cadrion/kit/Control.cpp includes Cadrion/actions/, which kit/ does not stand on"
  "separate program including the libraries@@helper/Main.cpp@@#include \"Cadrion/model/Other.h\"@@helper/Main.cpp includes Cadrion/model/, which helper/ does not stand on"
  "separate program linking a library@@helper/CMakeLists.txt@@target_link_libraries(Helper PRIVATE brisma_model)@@helper/CMakeLists.txt links brisma_model, whose headers helper/ does not include"
  "separate program compiling a source it is not granted@@helper/CMakeLists.txt@@add_executable(Helper Main.cpp ../Cadrion/kit/Control.cpp)@@helper/CMakeLists.txt compiles Cadrion/kit/Control.cpp, which helper/ does not stand on"
  "include of an unlisted folder@@Cadrion/kit/Other.cpp@@#include \"Cadrion/editor/Screen.h\"@@Cadrion/kit/Other.cpp includes Cadrion/editor/, a folder docs/architecture.md does not list"
  "folder without a row@@Cadrion/editor/Screen.h@@#pragma once@@Cadrion/editor/ has no row in docs/architecture.md"
  "link without an include@@Cadrion/actions/CMakeLists.txt@@brisma_library(NAME brisma_actions DEPS brisma_shell brisma_kit brisma_model)@@Cadrion/actions/CMakeLists.txt links brisma_shell, whose headers actions/ does not include"
  "row standing on a row below it@@docs/architecture.md@@${_table}| `extra/` | `brisma_extra` | shell, tools | more |\n| `tools/` | `brisma_tools` | model | tools |\n@@docs/architecture.md: extra/ stands on tools/, which is listed below it"
)

function(run_check root out_result out_text)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${root} -P ${CHECK}
    RESULT_VARIABLE _result OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
  set(${out_result} ${_result} PARENT_SCOPE)
  set(${out_text} "${_out}${_err}" PARENT_SCOPE)
endfunction()

set(_failures)
write_sound_tree(${WORK}/sound)
run_check(${WORK}/sound _result _text)
if(NOT _result EQUAL 0)
  list(APPEND _failures "the sound tree was refused:\n${_text}")
endif()

set(_index 0)
foreach(_case IN LISTS _cases)
  string(REPLACE "@@" ";" _fields "${_case}")
  list(GET _fields 0 _what)
  list(GET _fields 1 _file)
  list(GET _fields 2 _content)
  list(GET _fields 3 _expected)
  string(REPLACE "\\n" "\n" _content "${_content}")
  set(_root ${WORK}/case${_index})
  math(EXPR _index "${_index} + 1")
  write_sound_tree(${_root})
  file(WRITE ${_root}/${_file} "${_content}\n")
  run_check(${_root} _result _text)
  if(_result EQUAL 0)
    list(APPEND _failures "${_what}: the check passed")
  else()
    string(FIND "${_text}" "${_expected}" _at)
    if(_at EQUAL -1)
      list(APPEND _failures "${_what}: expected \"${_expected}\" in:\n${_text}")
    endif()
  endif()
endforeach()

file(REMOVE_RECURSE ${WORK})
if(_failures)
  list(JOIN _failures "\n" _text)
  message(FATAL_ERROR "${_text}")
endif()
