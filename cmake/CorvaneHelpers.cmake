# Shared build rules: the flags target, libraries, tests, fuzzers.

function(corvane_setup_flags)
  add_library(corvane_flags INTERFACE)
  target_compile_features(corvane_flags INTERFACE cxx_std_20)
  # Includes are written from the repository root: "platform/dataset/Table.h".
  target_include_directories(corvane_flags INTERFACE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_compile_options(corvane_flags INTERFACE
    -Wall -Wextra -Wpedantic $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local> -Wnon-virtual-dtor -Wcast-align -Woverloaded-virtual)
  if(CORVANE_WERROR)
    target_compile_options(corvane_flags INTERFACE -Werror)
  endif()
  target_compile_definitions(corvane_flags INTERFACE
    QT_NO_CAST_FROM_ASCII
    QT_NO_CAST_TO_ASCII
    QT_NO_CAST_FROM_BYTEARRAY
    QT_NO_URL_CAST_FROM_STRING
    QT_NO_CONTEXTLESS_CONNECT
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
    QT_USE_QSTRINGBUILDER
    QT_NO_KEYWORDS
    QT_DISABLE_DEPRECATED_UP_TO=0x060000
    CORVANE_VERSION_STRING="${PROJECT_VERSION}")
  if(CORVANE_SANITIZE)
    target_compile_options(corvane_flags INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(corvane_flags INTERFACE -fsanitize=address,undefined)
  endif()
  if(CORVANE_FUZZ)
    # Coverage for the fuzzers in every library, with ASan+UBSan.
    target_compile_options(corvane_flags INTERFACE -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
    target_link_options(corvane_flags INTERFACE -fsanitize=address,undefined)
  endif()
endfunction()

# corvane_add_library(name SOURCES ... LIBS ...)
# A static library of one folder. LIBS are linked PUBLIC.
function(corvane_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC corvane_flags ${ARG_LIBS})
endfunction()

# corvane_add_test(name SOURCES ... LIBS ... [GUI])
# One GoogleTest binary, registered with CTest as one test. GUI tests get a
# QApplication, the others a QCoreApplication; all run on the offscreen platform.
function(corvane_add_test name)
  cmake_parse_arguments(ARG "GUI" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_GUI)
    target_link_libraries(${name} PRIVATE corvane_test_main_gui)
  else()
    target_link_libraries(${name} PRIVATE corvane_test_main)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock Qt6::Test corvane_flags)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_test(NAME ${name} COMMAND ${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;CORVANE_SHARED_FIXTURES=${PROJECT_SOURCE_DIR}/../shared/fixtures;CORVANE_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data;CORVANE_BIN_DIR=${CMAKE_BINARY_DIR}/bin")
endfunction()

# corvane_add_fuzzer(name SOURCES ... LIBS ...): a libFuzzer target, built only
# with -DCORVANE_FUZZ=ON and clang.
function(corvane_add_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT CORVANE_FUZZ)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} corvane_flags)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endfunction()

# corvane_add_test_language(test language FILTER pattern): runs the cases of
# `test` that `pattern` selects again with the programs' texts in `language`,
# from the catalogues the build makes.
function(corvane_add_test_language test language)
  cmake_parse_arguments(ARG "" "FILTER;TIMEOUT" "" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()
  add_test(NAME ${test}_${language} COMMAND ${test} --gtest_filter=${ARG_FILTER})
  set_tests_properties(${test}_${language} PROPERTIES
    TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;CVSMS_LANGUAGE=${language};CORVANE_TRANSLATIONS=${CMAKE_BINARY_DIR}/client:${CMAKE_BINARY_DIR}/updater;CORVANE_SHARED_FIXTURES=${PROJECT_SOURCE_DIR}/../shared/fixtures;CORVANE_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data;CORVANE_BIN_DIR=${CMAKE_BINARY_DIR}/bin")
endfunction()
