# brisma_library(NAME <target> DEPS <libs...>)
# One library per folder: every .cpp and .h in the folder belongs to it.
function(brisma_library)
  cmake_parse_arguments(ARG "" "NAME" "DEPS" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(${ARG_NAME} STATIC ${_sources})
  target_include_directories(${ARG_NAME} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${ARG_NAME} PUBLIC ${ARG_DEPS})
endfunction()

# brisma_test(NAME <target> DEPS <libs...> [APP CORE|GUI|WIDGETS] [TIMEOUT s] [LABELS <labels...>])
# One GoogleTest program per test folder; each test case is registered with CTest.
# APP picks the Qt application object the shared main creates (CORE by default).
# SERIAL is a gtest filter of tests that must run alone (real-time capture that a loaded machine would starve).
function(brisma_test)
  cmake_parse_arguments(ARG "" "NAME;TIMEOUT;APP;SERIAL" "DEPS;LABELS" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_executable(${ARG_NAME} ${_sources} ${CMAKE_SOURCE_DIR}/tests/support/TestMain.cpp)
  if(ARG_APP STREQUAL "WIDGETS")
    target_compile_definitions(${ARG_NAME} PRIVATE BRISMA_TEST_WIDGETS)
    target_link_libraries(${ARG_NAME} PRIVATE Qt6::Widgets)
  elseif(ARG_APP STREQUAL "GUI")
    target_compile_definitions(${ARG_NAME} PRIVATE BRISMA_TEST_GUI)
    target_link_libraries(${ARG_NAME} PRIVATE Qt6::Gui)
  endif()
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock)
  target_include_directories(${ARG_NAME} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  # The shared main sets the test environment itself (ctest's ENVIRONMENT cannot carry a list through
  # gtest_discover_tests), so a test program run by hand behaves as under ctest.
  target_compile_definitions(${ARG_NAME} PRIVATE
    BRISMA_TEST_RESOURCES="${BRISMA_RESOURCES_DIR}" BRISMA_TEST_BIN="${CMAKE_BINARY_DIR}/bin")
  set(_props TIMEOUT ${ARG_TIMEOUT})
  if(ARG_LABELS)
    list(APPEND _props LABELS "${ARG_LABELS}")
  endif()
  if(ARG_SERIAL)
    gtest_discover_tests(${ARG_NAME} DISCOVERY_TIMEOUT 60 DISCOVERY_MODE PRE_TEST
      TEST_FILTER "-${ARG_SERIAL}" PROPERTIES ${_props})
    gtest_discover_tests(${ARG_NAME} DISCOVERY_TIMEOUT 60 DISCOVERY_MODE PRE_TEST
      TEST_FILTER "${ARG_SERIAL}" PROPERTIES ${_props} RUN_SERIAL TRUE)
  else()
    gtest_discover_tests(${ARG_NAME} DISCOVERY_TIMEOUT 60 DISCOVERY_MODE PRE_TEST PROPERTIES ${_props})
  endif()
endfunction()
