# Application-switch and screen-layout notifications of the X11 ports (label linux).
if(TARGET nuvrel_linux_testsupport)
  nuvrel_test(linux_notifications_tests LABEL linux TIMEOUT 180
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/DesktopNotificationsTest.cpp
    DEPS nuvrel_linux_testsupport)
endif()
