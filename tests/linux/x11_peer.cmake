# The application-offered accessibility address against a fake application on the private bus.
if(TARGET nuvrel_linux_testsupport)
  nuvrel_test(linux_atspi_peer_tests LABEL linux TIMEOUT 60
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/AtspiPeerTest.cpp
    DEPS nuvrel_linux_testsupport)
endif()
