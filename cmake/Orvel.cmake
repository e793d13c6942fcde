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

# orvel_add_managed_module(<target> OUTPUT <file.dll> SOURCES <.cs files or glob patterns>...
#                          [REFERENCES <other module targets>...] [DESTINATION <folder>])
# Compiles C# sources with mcs into a managed module (a library assembly), by default in the data
# folder's "Managed" folder (${CMAKE_BINARY_DIR}/Data/Managed), where scripts/run.sh, the player and
# the tests find the modules. Glob patterns are expanded with CONFIGURE_DEPENDS, so adding a source
# file re-runs the configuration; a changed source rebuilds the module. A referenced module is
# built first and passed to mcs with -r:. The target's property ORVEL_MANAGED_MODULE holds the
# module's path.
find_program(ORVEL_MCS mcs)
function(orvel_add_managed_module target)
  cmake_parse_arguments(ARG "" "OUTPUT;DESTINATION" "SOURCES;REFERENCES" ${ARGN})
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
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    string(APPEND content "target\t${target}\t${type}\n"
      "folder\t$<TARGET_PROPERTY:${target},SOURCE_DIR>\n"
      "$<$<BOOL:$<TARGET_PROPERTY:${target},SOURCES>>:source\t$<JOIN:$<TARGET_PROPERTY:${target},SOURCES>,\nsource\t>\n>"
      "$<$<BOOL:$<TARGET_PROPERTY:${target},LINK_LIBRARIES>>:link\t$<JOIN:$<TARGET_PROPERTY:${target},LINK_LIBRARIES>,\nlink\t>\n>")
  endforeach()
  file(GENERATE OUTPUT ${file} CONTENT "${content}")
endfunction()
