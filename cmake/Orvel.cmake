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
  if(NOT sources)
    # A folder whose first sources are still to come builds from one empty source in the build
    # tree, so that the libraries above it can already link it (a static library needs a source).
    set(sources ${CMAKE_CURRENT_BINARY_DIR}/${name}_NoSources.cpp)
    file(CONFIGURE OUTPUT ${sources} CONTENT "// Written by cmake/Orvel.cmake: ${name} has no sources yet.\n" @ONLY)
  endif()
  add_library(${name} STATIC ${sources})
  set_property(GLOBAL APPEND PROPERTY ORVEL_LIBRARIES ${name})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

set(ORVEL_TEST_SHADER_CACHE_FOLDER ${CMAKE_BINARY_DIR}/TestShaderCache)
# The tests that run the built player give llvmpipe two rasterizer threads in place of one per core:
# their frames are bound by the main thread, which at every render-target switch wakes each
# rasterizer thread and waits for the last, and with several players side by side under CTest those
# wake-ups cost more than the few pixels (most runs draw 64 x 48). A tile is drawn by the same code
# whichever thread takes it; the 640 x 480 stage run, whose pixels are checked, takes as long either way.
set(ORVEL_PLAYER_TEST_ENVIRONMENT "LP_NUM_THREADS=2")
# The sanitizer build's leak-check suppressions: the blocks the managed runtime keeps to the end.
set(ORVEL_LSAN_SUPPRESSIONS ${PROJECT_SOURCE_DIR}/scripts/lsan.supp)
set(ORVEL_TEST_CASES_PER_PROCESS 8 CACHE STRING "Test cases of one suite run by one CTest process (1: a process per case)")
file(MAKE_DIRECTORY ${ORVEL_TEST_SHADER_CACHE_FOLDER})

# orvel_add_tests(<name> [RUNTIME_MAIN] [FOLDER <subfolder>] [CASES_PER_PROCESS <n>] [DEPS <libs>...])
# One GoogleTest executable per subsystem, from every .cpp in the folder's Tests/ subfolder (or
# the FOLDER given, for tests that must not share a process with the others, e.g. because they
# register stand-ins under engine class ids). RUNTIME_MAIN adds the shared main that starts the
# runtime before the tests run; without it the folder's tests bring their own main.
# CASES_PER_PROCESS: how many cases of one suite a CTest process runs (ORVEL_TEST_CASES_PER_PROCESS
# by default). ENVIRONMENT: NAME=VALUE settings added to what CTest (and the whole-program pass)
# hands the program's tests.
function(orvel_add_tests name)
  if(NOT ORVEL_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "RUNTIME_MAIN" "FOLDER;CASES_PER_PROCESS" "DEPS;ENVIRONMENT" ${ARGN})
  if(NOT ARG_FOLDER)
    set(ARG_FOLDER Tests)
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_FOLDER}/*.cpp)
  if(ARG_RUNTIME_MAIN)
    list(APPEND sources ${PROJECT_SOURCE_DIR}/Runtime/Core/TestSupport/RuntimeTestMain.cpp)
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest)
  # Every test of the build tree shares one compiled-shader cache of the OpenGL driver, kept between
  # runs (Runtime/Core/TestSupport/TestShaderCache.h): llvmpipe compiles a program once, not once
  # per test process.
  # The leak check is off for the test programs; a test that turns it on for a program it runs
  # (the player's exit) keeps the suppressions of what the embedded libraries keep.
  set(environment "ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1;LSAN_OPTIONS=suppressions=${ORVEL_LSAN_SUPPRESSIONS}:print_suppressions=0;UBSAN_OPTIONS=print_stacktrace=1;MESA_SHADER_CACHE_DIR=${ORVEL_TEST_SHADER_CACHE_FOLDER}")
  list(APPEND environment ${ARG_ENVIRONMENT})
  if(NOT ARG_CASES_PER_PROCESS)
    set(ARG_CASES_PER_PROCESS ${ORVEL_TEST_CASES_PER_PROCESS})
  endif()
  # CTest runs a program's cases in groups of at most CASES_PER_PROCESS cases of one suite, each
  # group one process whose --gtest_filter names its cases: a process of its own per case cost more
  # in starting it (CTest's own spawning and capture, and for the device programs EGL and the
  # driver) than most cases take. Every program also runs whole once
  # (scripts/run_test_programs.py), which shows a case that leaves state behind for the next.
  set(groups ${CMAKE_CURRENT_BINARY_DIR}/${name}_groups.cmake)
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D PROGRAM=$<TARGET_FILE:${name}> -D OUTPUT=${groups} -D CASES=${ARG_CASES_PER_PROCESS}
            -D TARGET=${name} -P ${PROJECT_SOURCE_DIR}/cmake/OrvelGroupedTests.cmake
    BYPRODUCTS ${groups}
    VERBATIM)
  set(include ${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake)
  file(WRITE ${include} "if(EXISTS [==[${groups}]==])\n  include([==[${groups}]==])\n"
                        "  set_tests_properties(\${orvel_grouped_tests} PROPERTIES ENVIRONMENT [==[${environment}]==])\n"
                        "else()\n  add_test([==[${name}_NOT_BUILT]==] [==[${name}_NOT_BUILT]==])\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include})
endfunction()

# orvel_add_managed_module(<target> OUTPUT <file.dll> SOURCES <.cs files or glob patterns>...
#                          [REFERENCES <other module targets>...] [SYSTEM_REFERENCES <class library modules>...]
#                          [DESTINATION <folder>])
# Compiles C# sources with mcs into a managed module (a library assembly), by default in the data
# folder's "Managed" folder (${CMAKE_BINARY_DIR}/Data/Managed), where scripts/run.sh, the player and
# the tests find the modules. Glob patterns are expanded with CONFIGURE_DEPENDS, so adding a source
# file re-runs the configuration; a changed source rebuilds the module. A referenced module is
# built first and passed to mcs with -r:. The target's property ORVEL_MANAGED_MODULE holds the
# module's path.
find_program(ORVEL_MCS mcs)
function(orvel_add_managed_module target)
  cmake_parse_arguments(ARG "" "OUTPUT;DESTINATION" "SOURCES;REFERENCES;SYSTEM_REFERENCES" ${ARGN})
  if(NOT ORVEL_MCS)
    message(FATAL_ERROR "The C# compiler mcs was not found; it builds the managed module ${ARG_OUTPUT}. "
                        "Install Debian's mono-mcs (scripts/deps.sh does).")
  endif()
  if(NOT ARG_OUTPUT OR NOT ARG_SOURCES)
    message(FATAL_ERROR "orvel_add_managed_module(${target}) needs OUTPUT and SOURCES")
  endif()
  if(NOT ARG_DESTINATION)
    set(ARG_DESTINATION ${CMAKE_BINARY_DIR}/Data/Managed)
  endif()

  set(sources "")
  foreach(pattern IN LISTS ARG_SOURCES)
    if(NOT IS_ABSOLUTE ${pattern})
      set(pattern ${CMAKE_CURRENT_SOURCE_DIR}/${pattern})
    endif()
    if(pattern MATCHES "[*?]")
      file(GLOB matched CONFIGURE_DEPENDS ${pattern})
      list(APPEND sources ${matched})
    else()
      list(APPEND sources ${pattern})
    endif()
  endforeach()
  list(SORT sources)
  if(NOT sources)
    message(FATAL_ERROR "orvel_add_managed_module(${target}): no C# sources match ${ARG_SOURCES}")
  endif()

  set(references "")
  set(referenceFiles "")
  foreach(reference IN LISTS ARG_REFERENCES)
    list(APPEND references "-r:$<TARGET_PROPERTY:${reference},ORVEL_MANAGED_MODULE>")
    list(APPEND referenceFiles "$<TARGET_PROPERTY:${reference},ORVEL_MANAGED_MODULE>")
  endforeach()
  # Modules of the installed class library, by name (SYSTEM_REFERENCES System.Numerics.Vectors).
  foreach(reference IN LISTS ARG_SYSTEM_REFERENCES)
    list(APPEND references "-r:${reference}.dll")
  endforeach()

  set(output ${ARG_DESTINATION}/${ARG_OUTPUT})
  # Off: 1591 (missing XML comment), 0618 (obsolete member), and 0169 / 0649 / 0414 (a field
  # never assigned or read), since the engine writes and reads such fields from native code.
  # Every other warning stays on.
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ARG_DESTINATION}
    COMMAND ${ORVEL_MCS} -nologo -target:library -debug- -optimize+ -nowarn:1591,0618,0169,0649,0414 -out:${output} ${references} ${sources}
    DEPENDS ${sources} ${referenceFiles} ${ARG_REFERENCES}
    COMMENT "Compiling managed module ${ARG_OUTPUT}"
    COMMAND_EXPAND_LISTS
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${output})
  set_target_properties(${target} PROPERTIES ORVEL_MANAGED_MODULE ${output})
  if(ARG_REFERENCES)
    add_dependencies(${target} ${ARG_REFERENCES})
  endif()
endfunction()

# orvel_write_target_list(<file>)
# Writes, at generate time, every library and executable the project defines with its folder, its
# sources and its direct link libraries, one "<key>\t<value>" line each ("target", "folder",
# "source", "link"; a "target" line starts each record). scripts/check_layers.py reads it to check
# every include and every link against the layer list. Targets are collected from the build
# system of every folder, so a new library or program is in the list without being named here.
function(orvel_collect_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    orvel_collect_targets(${subdir} subtargets)
    list(APPEND targets ${subtargets})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(orvel_write_target_list file)
  orvel_collect_targets(${PROJECT_SOURCE_DIR} targets)
  set(content "root\t${PROJECT_SOURCE_DIR}\n")
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(headerCheck ${target} ORVEL_HEADER_CHECK)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$" OR headerCheck)
      continue()
    endif()
    # The sources a target's unity batches include stand for the batches (cmake/Orvel.cmake below).
    set(sources "$<FILTER:$<TARGET_PROPERTY:${target},SOURCES>,EXCLUDE,/OrvelUnity/>;$<TARGET_PROPERTY:${target},ORVEL_UNITY_SOURCES>")
    set(sources "$<REMOVE_DUPLICATES:${sources}>")
    string(APPEND content "target\t${target}\t${type}\n"
      "folder\t$<TARGET_PROPERTY:${target},SOURCE_DIR>\n"
      "$<$<BOOL:${sources}>:source\t$<JOIN:${sources},\nsource\t>\n>"
      "$<$<BOOL:$<TARGET_PROPERTY:${target},LINK_LIBRARIES>>:link\t$<JOIN:$<TARGET_PROPERTY:${target},LINK_LIBRARIES>,\nlink\t>\n>")
  endforeach()
  file(GENERATE OUTPUT ${file} CONTENT "${content}")
endfunction()

# Unity batches: every library's and program's C++ sources are compiled in batches of
# ORVEL_UNITY_BATCH_SIZE, each batch one translation unit that includes its sources, so that the
# headers they share are parsed once per batch instead of once per source (a cold build of the
# default preset costs about two thirds of the source-by-source one). CMake's own UNITY_BUILD is not used: its batch files
# include the sources by absolute path, which puts the clone's folder into what ccache hashes, so a
# clone in another folder would reuse none of them. These batch files name each source relative
# to the project root (found through the root's include folder, which every library exports), so
# they are the same text in every clone.
#
# A source stays a translation unit of its own when cmake/UnityAlone.cmake lists it or it has
# SKIP_UNITY_BUILD_INCLUSION set (a name its file-level code shares with another source of the
# target, a macro it leaks), when it uses a definition of its target that holds a folder of the
# clone, itself or in a project header it includes (see below), when it has compile options,
# definitions or include folders of its own, when it is C or generated into the build tree, and
# when its target sets ORVEL_UNITY_BUILD to OFF. A batch of one source is that source compiled
# alone. The sources are sorted, so the batches are
# the same in every clone.
# ORVEL_UNITY_BATCH_SIZE 0 (or 1) builds every source alone. The default, batches of 16, cuts a
# cold build by about a third. In a batch the sources' file-level (anonymous-namespace and static)
# functions share one scope: an unqualified call could bind in silence to another source's
# overload that fits better. So no two sources of a batch define a file-level function under one
# name: scripts/check_unity_batches.py --names finds any from the batch objects' debug information
# and fails the tests (scripts/test.sh runs it after every build); rename one, or list the source in
# cmake/UnityAlone.cmake. Batched files compile without -Wsubobject-linkage, which a batch's test
# fixtures in anonymous namespaces would trip for every test (the batch file, not the fixture's
# own file, is the main file there).
include(${CMAKE_CURRENT_LIST_DIR}/UnityAlone.cmake)
set(ORVEL_UNITY_BATCH_SIZE 16 CACHE STRING "C++ sources per unity batch; 0 or 1 compiles each source alone")

function(orvel_remove_files files keep)
  foreach(file IN LISTS files)
    if(NOT file IN_LIST keep)
      file(REMOVE ${file})
    endif()
  endforeach()
endfunction()

function(orvel_unity_build target)
  get_target_property(type ${target} TYPE)
  if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
    return()
  endif()
  get_target_property(sourceDir ${target} SOURCE_DIR)
  get_target_property(binaryDir ${target} BINARY_DIR)
  # Batch files of an earlier configure that this one no longer writes (fewer batches, or the
  # target no longer batched) are removed, so that the build tree holds only the batches in use.
  file(GLOB staleBatches ${binaryDir}/OrvelUnity/${target}/batch*.cpp)
  get_target_property(enabled ${target} ORVEL_UNITY_BUILD)
  if(NOT enabled STREQUAL "enabled-NOTFOUND" AND NOT enabled)
    orvel_remove_files("${staleBatches}" "")
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  # Definitions that carry a folder of this clone (a fixture folder, the build's data folder, a
  # program's path) put the folder into ccache's key of every translation unit of the target. A
  # source that uses one misses the cache in another clone whatever is done; it stays alone, so
  # that the batches of the target's other sources, which preprocess to the same text in every
  # clone, still hit.
  get_target_property(definitions ${target} COMPILE_DEFINITIONS)
  set(folderMacros "")
  foreach(definition IN LISTS definitions)
    string(FIND "${definition}" "${PROJECT_SOURCE_DIR}" inSource)
    string(FIND "${definition}" "${CMAKE_BINARY_DIR}" inBuild)
    string(FIND "${definition}" "$<" generated)
    if(inSource GREATER -1 OR inBuild GREATER -1 OR generated GREATER -1)
      string(REGEX REPLACE "^([A-Za-z_][A-Za-z0-9_]*).*" "\\1" macro "${definition}")
      list(APPEND folderMacros ${macro})
    endif()
  endforeach()
  set(batchable "")
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "\\.cpp$" OR source MATCHES "^\\$<")
      continue()
    endif()
    if(IS_ABSOLUTE ${source})
      set(path ${source})
    else()
      set(path ${sourceDir}/${source})
    endif()
    cmake_path(NORMAL_PATH path)
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR ${path} NORMALIZE inProject)
    cmake_path(IS_PREFIX CMAKE_BINARY_DIR ${path} NORMALIZE inBuild)
    if(NOT inProject OR inBuild)
      continue()
    endif()
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${path})
    set(alone FALSE)
    if(relative IN_LIST ORVEL_UNITY_ALONE)
      set(alone TRUE)
    endif()
    if(folderMacros AND NOT alone)
      file(READ ${path} text)
      # A project header the source includes that uses such a definition (a fixture's or world's
      # start-up helper) is the source's use of it.
      string(REGEX MATCHALL "#[ \t]*include[ \t]*\"[^\"]+\"" includes "${text}")
      get_filename_component(folder ${path} DIRECTORY)
      foreach(include IN LISTS includes)
        string(REGEX REPLACE "^#[ \t]*include[ \t]*\"([^\"]+)\"$" "\\1" header "${include}")
        foreach(candidate ${folder}/${header} ${PROJECT_SOURCE_DIR}/${header})
          if(EXISTS ${candidate} AND NOT IS_DIRECTORY ${candidate})
            file(READ ${candidate} headerText)
            string(APPEND text "\n${headerText}")
            break()
          endif()
        endforeach()
      endforeach()
      foreach(macro IN LISTS folderMacros)
        string(FIND "${text}" "${macro}" used)
        if(used GREATER -1)
          set(alone TRUE)
        endif()
      endforeach()
    endif()
    foreach(property SKIP_UNITY_BUILD_INCLUSION HEADER_FILE_ONLY GENERATED COMPILE_OPTIONS COMPILE_DEFINITIONS
                     COMPILE_FLAGS INCLUDE_DIRECTORIES)
      get_source_file_property(value ${path} TARGET_DIRECTORY ${target} ${property})
      if(value AND NOT value STREQUAL "NOTFOUND")
        set(alone TRUE)
      endif()
    endforeach()
    if(NOT alone)
      list(APPEND batchable ${path})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES batchable)
  list(SORT batchable)
  list(LENGTH batchable count)
  if(ORVEL_UNITY_BATCH_SIZE LESS 2 OR count LESS 2)
    orvel_remove_files("${staleBatches}" "")
    return()
  endif()

  set(batchFiles "")
  set(batch 0)
  set(index 0)
  set(content "")
  foreach(path IN LISTS batchable)
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${path})
    string(APPEND content "#include \"${relative}\"\n")
    math(EXPR index "${index} + 1")
    math(EXPR inBatch "${index} % ${ORVEL_UNITY_BATCH_SIZE}")
    if(inBatch EQUAL 0 OR index EQUAL count)
      set(file ${binaryDir}/OrvelUnity/${target}/batch${batch}.cpp)
      # Written only when its text changes, so that a new configure rebuilds nothing.
      file(CONFIGURE OUTPUT ${file} CONTENT "// Written by cmake/Orvel.cmake: sources of ${target} compiled as one translation unit.\n${content}" @ONLY)
      set_source_files_properties(${file} TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS -Wno-subobject-linkage)
      list(APPEND batchFiles ${file})
      math(EXPR batch "${batch} + 1")
      set(content "")
    endif()
  endforeach()
  # The target compiles the batches in place of the batched sources; ORVEL_UNITY_SOURCES keeps
  # the batched sources for the layering check, which reads each source's includes.
  set(kept "")
  foreach(source IN LISTS sources)
    if(IS_ABSOLUTE ${source} OR source MATCHES "^\\$<")
      set(path ${source})
    else()
      set(path ${sourceDir}/${source})
    endif()
    cmake_path(NORMAL_PATH path)
    if(NOT path IN_LIST batchable)
      list(APPEND kept ${source})
    endif()
  endforeach()
  orvel_remove_files("${staleBatches}" "${batchFiles}")
  set_property(TARGET ${target} PROPERTY SOURCES ${kept} ${batchFiles})
  set_property(TARGET ${target} PROPERTY ORVEL_UNITY_SOURCES ${batchable})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
endfunction()

# Batches every target of the project (called once, after every folder has added its targets).
function(orvel_unity_build_all)
  orvel_collect_targets(${PROJECT_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    orvel_unity_build(${target})
  endforeach()
endfunction()

# Every header compiles alone: with ORVEL_CHECK_HEADERS on, each header of a library's folder is
# compiled by itself (included twice, so that a missing include guard fails too) with that
# library's include folders, definitions and options, in an object library of the library's
# folder ("<library>_header_check", built with every target, through ccache like the rest). The
# unity batches would hide a header that leans on what an earlier source of its batch included;
# this keeps every header standing alone. Without optimisation or debug information, since only
# whether it compiles counts. Headers of test, benchmark and fuzz folders are not checked.
option(ORVEL_CHECK_HEADERS "Compile every library header alone" ON)

function(orvel_header_checks)
  if(NOT ORVEL_CHECK_HEADERS)
    return()
  endif()
  get_property(libraries GLOBAL PROPERTY ORVEL_LIBRARIES)
  set(folders "")
  foreach(library IN LISTS libraries)
    get_target_property(folder ${library} SOURCE_DIR)
    # A folder of two libraries checks its headers once, with the first library's settings.
    if(folder IN_LIST folders)
      continue()
    endif()
    list(APPEND folders ${folder})
    file(GLOB headers CONFIGURE_DEPENDS ${folder}/*.h)
    list(SORT headers)
    if(NOT headers)
      continue()
    endif()
    get_target_property(binaryDir ${library} BINARY_DIR)
    set(checks "")
    foreach(header IN LISTS headers)
      file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${header})
      get_filename_component(stem ${header} NAME_WE)
      set(check ${binaryDir}/OrvelHeaderCheck/${library}/${stem}.cpp)
      file(CONFIGURE OUTPUT ${check} CONTENT "// Written by cmake/Orvel.cmake: ${relative} compiles alone.\n#include \"${relative}\"\n#include \"${relative}\"\n" @ONLY)
      list(APPEND checks ${check})
    endforeach()
    add_library(${library}_header_check OBJECT ${checks})
    set_target_properties(${library}_header_check PROPERTIES ORVEL_HEADER_CHECK ON)
    target_link_libraries(${library}_header_check PRIVATE ${library})
    target_include_directories(${library}_header_check PRIVATE $<TARGET_PROPERTY:${library},INCLUDE_DIRECTORIES>)
    target_compile_definitions(${library}_header_check PRIVATE $<TARGET_PROPERTY:${library},COMPILE_DEFINITIONS>)
    target_compile_options(${library}_header_check PRIVATE $<TARGET_PROPERTY:${library},COMPILE_OPTIONS> -O0 -g0)
  endforeach()
endfunction()
