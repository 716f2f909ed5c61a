# Adds every direct sub-folder of the current source folder that has a CMakeLists.txt,
# so a new area only has to drop its folder in place.
function(quenmar_add_subfolders)
  # CONFIGURE_DEPENDS: a folder added later (say, by a rebase) re-runs the configuration.
  file(GLOB lists CONFIGURE_DEPENDS RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt")
  list(SORT lists)
  foreach(list_file IN LISTS lists)
    get_filename_component(child "${list_file}" DIRECTORY)
    add_subdirectory(${child})
  endforeach()
endfunction()

# quenmar_test_area(<area> [GROUP <group>])
# The test executable of one area of tests/auto (tests_<area>, or tests_<area>_<group> for a
# group of tests that cannot share a process with the rest of the area): the shared main
# (tests/common/test_main.cpp), the shared test code (quenmar_test_support) and, through
# quenmar_add_test, every test of the area. One executable per area instead of one per test:
# one link for the area instead of one per test.
# quenmar_add_test creates the executable of its area when it does not exist yet.
function(quenmar_test_area area)
  cmake_parse_arguments(A "" "GROUP" "" ${ARGN})
  set(exe tests_${area})
  if(A_GROUP)
    set(exe tests_${area}_${A_GROUP})
  endif()
  if(TARGET ${exe})
    return()
  endif()
  add_executable(${exe} ${PROJECT_SOURCE_DIR}/tests/common/test_main.cpp
    ${PROJECT_SOURCE_DIR}/tests/common/test_main.h)
  # Code shared by the tests of several areas comes from quenmar_test_support ("support/...");
  # an area's own shared code is included from the tests folder too ("auto/app/support/...").
  target_link_libraries(${exe} PRIVATE quenmar_build_flags Qt6::Test quenmar_test_support)
  target_include_directories(${exe} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${exe} PRIVATE
    QUENMAR_SHARED_DIR="${QUENMAR_SHARED_DIR}"
    QUENMAR_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    QUENMAR_BINARY_DIR="${CMAKE_BINARY_DIR}")
  # Libraries stay loaded until the end, so that a leak report can name the library a leak
  # comes from.
  if(QUENMAR_SANITIZE)
    target_sources(${exe} PRIVATE ${PROJECT_SOURCE_DIR}/tests/common/keep_libraries_loaded.cpp)
    target_link_options(${exe} PRIVATE -Wl,--export-dynamic-symbol=dlclose)
  endif()
endfunction()

# quenmar_add_test(<unit> SOURCES ... [LIBS ...] [DBUS] [KEYRING] [XVFB] [ENV k=v ...] [TIMEOUT s]
#                  [LABEL unit|e2e|gui] [DEFINES name=value ...] [AREA area] [GROUP group])
# One test, run by CTest as `tests_<area> <unit>` with the test's own session and environment.
# Its sources build into the executable of its area (quenmar_test_area; the area is the folder
# above the unit's folder unless AREA names it), and register the test's class under the unit's
# name (tests/common/test_main.h). DEFINES are compile definitions of the test's sources alone.
# tst_<unit> is a target of its own that builds everything the test needs: its executable and
# whatever add_dependencies(tst_<unit> ...) adds (programs the test starts, say).
# By default tests run on Qt's offscreen platform.
# Every test runs in a throw-away home of its own (scripts/with-session.sh --home: HOME and the
# XDG folders, no display and no session bus but those asked for), so that nothing comes from
# the developer's home or from another test.
# DBUS runs the test inside a private, empty D-Bus session;
# KEYRING runs the test inside a private D-Bus session with an unlocked gnome-keyring;
# XVFB runs it under a virtual X server with the xcb platform.
# LABEL names the test's layer, so that `ctest -L <label>` runs one layer:
#   unit  in-process tests (the default),
#   e2e   tests that start the stand-in peer or another real daemon or service,
#   gui   tests of QML, Qt Quick or the host's window side, on a virtual X server or offscreen
#         (the default with XVFB).
function(quenmar_add_test unit)
  cmake_parse_arguments(T "DBUS;KEYRING;XVFB" "TIMEOUT;LABEL;AREA;GROUP" "SOURCES;LIBS;ENV;DEFINES" ${ARGN})
  if(NOT T_LABEL)
    if(T_XVFB)
      set(T_LABEL gui)
    else()
      set(T_LABEL unit)
    endif()
  endif()
  if(NOT T_LABEL MATCHES "^(unit|e2e|gui)$")
    message(FATAL_ERROR "quenmar_add_test(${unit}): LABEL must be unit, e2e or gui, not ${T_LABEL}")
  endif()
  if(NOT T_SOURCES)
    message(FATAL_ERROR "quenmar_add_test(${unit}): no SOURCES")
  endif()
  set(sources "")
  foreach(source IN LISTS T_SOURCES)
    get_filename_component(source "${source}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    list(APPEND sources "${source}")
  endforeach()
  # The unit's folder: the folder of its first source.
  list(GET sources 0 first)
  get_filename_component(unit_dir "${first}" DIRECTORY)
  if(NOT T_AREA)
    get_filename_component(area_dir "${unit_dir}" DIRECTORY)
    get_filename_component(T_AREA "${area_dir}" NAME)
  endif()
  quenmar_test_area(${T_AREA} GROUP "${T_GROUP}")
  set(exe tests_${T_AREA})
  if(T_GROUP)
    set(exe tests_${T_AREA}_${T_GROUP})
  endif()
  get_property(units TARGET ${exe} PROPERTY QUENMAR_TEST_UNITS)
  if(unit IN_LIST units)
    message(FATAL_ERROR "quenmar_add_test(${unit}): a test of that name is in ${exe} already")
  endif()
  set_property(TARGET ${exe} APPEND PROPERTY QUENMAR_TEST_UNITS ${unit})
  target_sources(${exe} PRIVATE ${sources})
  target_link_libraries(${exe} PRIVATE ${T_LIBS})
  # The test's own definitions hold for its sources only; the properties of a source belong to
  # the folder of the target that compiles it.
  set(compiled ${sources})
  list(FILTER compiled INCLUDE REGEX "\\.(cpp|cc|cxx)$")
  set_property(SOURCE ${compiled} TARGET_DIRECTORY ${exe} APPEND PROPERTY COMPILE_DEFINITIONS
    QUENMAR_TEST_UNIT="${unit}"
    QUENMAR_TEST_SOURCE_DIR="${unit_dir}"
    ${T_DEFINES})
  add_custom_target(tst_${unit})
  add_dependencies(tst_${unit} ${exe})
  set(session --home)
  if(T_KEYRING)
    list(APPEND session --keyring)
  elseif(T_DBUS)
    list(APPEND session --dbus)
  endif()
  if(T_XVFB)
    list(APPEND session --xvfb)
  endif()
  set(cmd ${CMAKE_SOURCE_DIR}/scripts/with-session.sh ${session} $<TARGET_FILE:${exe}> ${unit})
  set(env "QT_QPA_PLATFORM=offscreen" ${T_ENV})
  if(T_XVFB)
    list(REMOVE_ITEM env "QT_QPA_PLATFORM=offscreen")
    list(APPEND env "QT_QPA_PLATFORM=xcb")
  endif()
  add_test(NAME ${unit} COMMAND ${cmd})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  # Instrumented code and its child processes run several times slower.
  if(QUENMAR_SANITIZE)
    math(EXPR T_TIMEOUT "${T_TIMEOUT} * 3")
  endif()
  set_tests_properties(${unit} PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${T_TIMEOUT} LABELS ${T_LABEL})
endfunction()

# Links a static library of the core whole into a throw-away shared object, with
# --no-undefined and nothing but the libraries it declares: a call into a layer the library does
# not link fails to link here, even when every program links all layers.
function(quenmar_check_layer library)
  set(source "${CMAKE_BINARY_DIR}/layer_check.cpp")
  if(NOT EXISTS "${source}")
    file(WRITE "${source}" "// Nothing: the layer checks link their library whole.\n")
  endif()
  set(check ${library}_layer_check)
  add_library(${check} SHARED "${source}")
  target_link_libraries(${check} PRIVATE quenmar_build_flags "$<LINK_LIBRARY:WHOLE_ARCHIVE,${library}>")
  target_link_options(${check} PRIVATE "LINKER:--no-undefined")
  set_target_properties(${check} PROPERTIES AUTOMOC OFF)
endfunction()

# Every target defined in `dir` and the folders below it.
function(_quenmar_targets_under dir out)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _quenmar_targets_under("${sub}" sub_targets)
    list(APPEND targets ${sub_targets})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Every QML module of the tree compiles its QML to byte code only (qmlcachegen --only-bytecode)
# instead of to C++: the same QML, run by the engine's interpreter and JIT.
function(quenmar_qml_bytecode_only)
  _quenmar_targets_under("${PROJECT_SOURCE_DIR}" targets)
  foreach(target IN LISTS targets)
    get_target_property(uri ${target} QT_QML_MODULE_URI)
    if(uri)
      set_property(TARGET ${target} APPEND PROPERTY QT_QMLCACHEGEN_ARGUMENTS --only-bytecode)
    endif()
  endforeach()
endfunction()

# Fails the configuration when a target built from this project's sources does not link
# quenmar_build_flags. Qt's generated helper targets (resources, QML caches) are object
# libraries and are not checked.
function(quenmar_check_build_flags)
  set(missing "")
  set(dirs "${CMAKE_SOURCE_DIR}")
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY)$")
        continue()
      endif()
      get_target_property(libs ${target} LINK_LIBRARIES)
      if(NOT "quenmar_build_flags" IN_LIST libs)
        list(APPEND missing ${target})
      endif()
    endforeach()
  endwhile()
  if(missing)
    message(FATAL_ERROR "These targets do not link quenmar_build_flags: ${missing}")
  endif()
endfunction()

# Precompiles the headers nearly every file of the tree includes (Qt Core, QCoro's task, JSON and
# the standard library) once, and has every target of the project that builds on Qt use them:
# each file then starts from the parsed headers instead of parsing them again. Qt has its users
# compile position-independent code, programs too, so one precompiled header serves them all;
# a target without Qt, or with hidden symbols (App), compiles without it. Only headers whose
# meaning no target's definitions change belong here (not QtTest: it reads QT_GUI_LIB).
function(quenmar_use_precompiled_headers)
  set(source "${CMAKE_BINARY_DIR}/precompiled_headers.cpp")
  file(WRITE "${source}" "// The precompiled headers' own target: nothing else.\n")
  add_library(quenmar_pch_lib STATIC "${source}")
  target_link_libraries(quenmar_pch_lib PRIVATE quenmar_build_flags Qt6::Core QCoro6::Core
    nlohmann_json::nlohmann_json)
  target_precompile_headers(quenmar_pch_lib PRIVATE
    <QByteArray> <QDateTime> <QHash> <QList> <QMap> <QObject> <QPointer> <QSet> <QString>
    <QStringList> <QTimer> <QUrl> <QVariant> <QCoro/QCoroTask> <nlohmann/json.hpp>
    <algorithm> <chrono> <cstdint> <functional> <map> <memory> <optional> <string> <utility>
    <vector>)
  set_target_properties(quenmar_pch_lib PROPERTIES AUTOMOC OFF)
  _quenmar_targets_under("${PROJECT_SOURCE_DIR}" targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(libs ${target} LINK_LIBRARIES)
    if(target STREQUAL "quenmar_pch_lib" OR target MATCHES "_layer_check$"
        OR NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY)$"
        OR NOT "quenmar_build_flags" IN_LIST libs)
      continue()
    endif()
    # A target that hides its symbols compiles with other settings than the precompiled header.
    get_target_property(visibility ${target} CXX_VISIBILITY_PRESET)
    list(REMOVE_ITEM libs quenmar_build_flags)
    list(FILTER libs INCLUDE REGEX "^(Qt6::|QCoro6::|quenmar_|App$)")
    if(libs AND NOT visibility)
      target_precompile_headers(${target} REUSE_FROM quenmar_pch_lib)
    endif()
  endforeach()
endfunction()
