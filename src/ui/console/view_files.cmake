# The machine view, the pane grid and the pinned wall with the bar and chrome around them.
list(APPEND console_qml
  MachineView.qml PlaceBar.qml LinkState.qml ColumnsPicker.qml
  PaneGrid.qml SessionPane.qml PaneHead.qml SessionLabel.qml PinnedView.qml
  PinToggle.qml MuteToggle.qml SessionWorkspaceChip.qml FingerprintButton.qml NotifyControls.qml)
list(APPEND console_sources
  pane_key.h pane_key.cpp
  pane_items_model.h pane_items_model.cpp
  machine_view_state.h machine_view_state.cpp
  machine_feed.h machine_feed.cpp
  pinned_view_state.h pinned_view_state.cpp
  console_backend.h console_backend.cpp
  console_chrome.h console_chrome.cpp
  machine_view_parts.h machine_view_parts.cpp)
list(APPEND console_libs quenmar_termpane quenmar_ui_panes quenmar_ui_machine quenmar_ui_sessions)
list(APPEND console_qml_depends Quenmar.Panes Quenmar.Machine Quenmar.Sessions)
