# Small helpers so that every folder declares its library and tests the same way.

set(PAG_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)

function(pag_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wnon-virtual-dtor)
  # clang has no -Wshadow=local; its -Wshadow would also flag members, which the screens'
  # component names do on purpose.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wshadow=local)
  endif()
  if(PAG_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# pag_library(NAME DIR <dir> [DEPS ...] [PRIVATE_DEPS ...])
# A static library of every .cpp under <dir> (recursively), includes rooted at the project root.
function(pag_library name)
  cmake_parse_arguments(A "" "DIR" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${A_DIR}/*.cpp)
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PAG_ROOT})
    target_link_libraries(${name} PUBLIC ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
    pag_warnings(${name})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PAG_ROOT})
    target_link_libraries(${name} INTERFACE ${A_DEPS})
  endif()
endfunction()

# pag_tests(DIR <dir> DEPS ...)
# One test program per *_test.cpp under <dir>, so that a broken test file stops only itself.
# Shared fixtures live in *.cpp files that are not *_test.cpp and are linked into each program.
function(pag_tests)
  cmake_parse_arguments(A "" "DIR;PREFIX" "DEPS" ${ARGN})
  file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${A_DIR}/*_test.cpp)
  file(GLOB_RECURSE support CONFIGURE_DEPENDS ${A_DIR}/*.cpp)
  list(FILTER support EXCLUDE REGEX "_test\\.cpp$")
  set(support_lib "")
  if(support)
    string(MAKE_C_IDENTIFIER "${A_PREFIX}_test_support" support_lib)
    add_library(${support_lib} STATIC ${support})
    target_link_libraries(${support_lib} PUBLIC ${A_DEPS} GTest::gtest GTest::gmock)
    target_include_directories(${support_lib} PUBLIC ${PAG_ROOT} ${A_DIR})
    pag_warnings(${support_lib})
  endif()
  foreach(t ${tests})
    get_filename_component(stem ${t} NAME_WE)
    set(exe "${A_PREFIX}_${stem}")
    add_executable(${exe} ${t})
    target_include_directories(${exe} PRIVATE ${PAG_ROOT} ${A_DIR})
    target_link_libraries(${exe} PRIVATE ${A_DEPS} ${support_lib} GTest::gtest GTest::gmock GTest::gtest_main)
    pag_warnings(${exe})
    gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 30
                         PROPERTIES LABELS ${A_PREFIX})
  endforeach()
endfunction()

# pag_add_subfolders(): adds every direct subfolder that has a CMakeLists.txt, so a new test or
# benchmark folder needs no edit of its parent.
function(pag_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(child ${children})
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
