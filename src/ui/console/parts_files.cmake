# The controls the console's views place: the theme toggle, the background picker and the
# backdrop, the workspace chips with their dialog, the files dock and the session list, and
# the session operations.
list(APPEND console_qml
  ThemeToggleButton.qml
  WallpaperField.qml
  WallpaperSliderRow.qml
  WallpaperPicker.qml
  ConsoleBackdrop.qml)
list(APPEND console_sources
  look_models.h look_models.cpp)
list(APPEND console_libs quenmar_ui_media)
list(APPEND console_qml
  WorkspaceChip.qml
  WorkspaceSwatches.qml
  WorkspaceDialog.qml
  WorkspaceUnlockInline.qml
  WorkspaceTabs.qml)
list(APPEND console_sources
  workspace_tabs_model.h workspace_tabs_model.cpp)
list(APPEND console_libs quenmar_ui_workspace)
list(APPEND console_qml_depends Quenmar.Kit Quenmar.Workspace)
list(APPEND console_qml
  FilesDock.qml
  SessionList.qml
  MachineNotice.qml)
list(APPEND console_sources
  files_dock_model.h files_dock_model.cpp)
list(APPEND console_libs quenmar_ui_files quenmar_ui_sessions quenmar_ui_chat)
list(APPEND console_qml_depends Quenmar.Files Quenmar.Sessions Quenmar.Chat)
list(APPEND console_qml SessionOps.qml)
list(APPEND console_sources
  session_operations.h session_operations.cpp)
