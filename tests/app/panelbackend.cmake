# The panel's services over the program's clients, against a loopback server.
if(TARGET nuvrel_ui_panel)
  nuvrel_test(app_panel_backend_tests LABEL app SOURCES ${CMAKE_CURRENT_LIST_DIR}/PanelBackendTest.cpp
    DEPS nuvrel_desktop nuvrel_linux_http)
endif()
