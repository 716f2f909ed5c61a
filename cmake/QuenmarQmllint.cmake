# quenmar_add_qmllint_tests(): one CTest test "qmllint_<URI>" for every QML module of the tree
# that has QML files, so a module added later is checked without being listed anywhere. Each
# runs Qt's qmllint over the module's files as the module's own <target>_qmllint build target
# does (the build's QML folder and Qt's as import paths, the module's resources), without
# starting a build from inside the test run. Any warning fails the test; a false positive of
# Qt 6.4's qmllint is silenced where it stands with a "// qmllint disable <category>" comment
# saying why.

function(quenmar_add_qmllint_tests)
  _quenmar_targets_under("${PROJECT_SOURCE_DIR}" targets)
  foreach(target IN LISTS targets)
    get_target_property(uri ${target} QT_QML_MODULE_URI)
    get_target_property(files ${target} QT_QML_LINT_FILES)
    if(NOT uri OR NOT files)
      continue()
    endif()
    set(resources "$<TARGET_PROPERTY:${target},_qt_generated_qrc_files>")
    add_test(NAME qmllint_${uri}
      COMMAND ${PROJECT_SOURCE_DIR}/scripts/with-session.sh --home $<TARGET_FILE:Qt6::qmllint> --bare
        -I ${CMAKE_BINARY_DIR}/qml
        -I ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_QML}
        "$<$<BOOL:${resources}>:--resource;$<JOIN:${resources},;--resource;>>"
        ${files}
      COMMAND_EXPAND_LISTS
      WORKING_DIRECTORY "$<TARGET_PROPERTY:${target},SOURCE_DIR>")
    set_tests_properties(qmllint_${uri} PROPERTIES LABELS "unit;qmllint" TIMEOUT 120)
  endforeach()
endfunction()
