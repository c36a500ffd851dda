# Shared compile settings and the helpers that turn a folder of sources into a target.
# Sources are collected by folder, so adding a file needs no edit here.

function(tessary_compile_options target)
  target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-unused-parameter)
  endif()
endfunction()

# A static library from every source below `dir` (recursively).
function(tessary_static_library target dir)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${dir}/*.cpp ${dir}/*.h ${dir}/*.ui)
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  tessary_compile_options(${target})
endfunction()

# One GoogleTest executable per tests/ folder; each test case becomes a CTest test.
function(tessary_test_folder name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.h)
  # alone/ holds programs that build one module without the rest (tests/CMakeLists.txt).
  list(FILTER sources EXCLUDE REGEX "/alone/")
  if(NOT sources)
    return()
  endif()
  set(target test_${name})
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} tessary_test_support)
  tessary_compile_options(${target})
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
