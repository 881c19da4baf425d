# Application-switch and screen-layout notifications of the X11 ports (label linux). Read after
# x11.cmake, which makes the session test support.
if(TARGET nuvrel_linux_testsupport)
  nuvrel_test(linux_notifications_tests LABEL linux TIMEOUT 180
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/DesktopNotificationsTest.cpp
    DEPS nuvrel_linux_testsupport)
endif()
