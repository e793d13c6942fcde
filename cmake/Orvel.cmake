# orvel_add_library(<name> [SOURCES <files>...] [DEPS <libs>...])
# Builds the static library of the subsystem folder that calls it from every .cpp in the folder
# (tests, benchmarks and fixtures live in subfolders and are not picked up). A folder that holds
# two layers of one subsystem names each library's files with SOURCES instead.
function(orvel_add_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;SOURCES" ${ARGN})
  if(ARG_SOURCES)
    list(TRANSFORM ARG_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE sources)
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# orvel_add_tests(<name> [RUNTIME_MAIN] [FOLDER <subfolder>] [DEPS <libs>...])
# One GoogleTest executable per subsystem, from every .cpp in the folder's Tests/ subfolder (or
# the FOLDER given, for tests that must not share a process with the others, e.g. because they
# register stand-ins under engine class ids). RUNTIME_MAIN adds the shared main that starts the
# runtime before the tests run; without it the folder's tests bring their own main.
function(orvel_add_tests name)
  if(NOT ORVEL_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "RUNTIME_MAIN" "FOLDER" "DEPS" ${ARGN})
  if(NOT ARG_FOLDER)
    set(ARG_FOLDER Tests)
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_FOLDER}/*.cpp)
  if(ARG_RUNTIME_MAIN)
    list(APPEND sources ${PROJECT_SOURCE_DIR}/Runtime/Core/TestSupport/RuntimeTestMain.cpp)
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1;UBSAN_OPTIONS=print_stacktrace=1")
endfunction()
