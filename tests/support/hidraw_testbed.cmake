# An emulated kernel with USB HID switches and foreign HID devices (umockdev),
# for tests of the hidapi library and udev events, and for the benchmark of
# its enumeration (included from bench/ too, which builds without tests).
# Processes that use it run with libumockdev-preload loaded: see
# tavolix_add_test's HIDRAW_TESTBED.
pkg_check_modules(UMOCKDEV REQUIRED IMPORTED_TARGET umockdev-1.0)
add_library(tavolix_test_support_hidraw_testbed STATIC
  ${CMAKE_CURRENT_LIST_DIR}/hidraw_testbed.cpp ${CMAKE_CURRENT_LIST_DIR}/hidraw_testbed.h)
tavolix_warnings(tavolix_test_support_hidraw_testbed)
target_compile_definitions(tavolix_test_support_hidraw_testbed PRIVATE QT_NO_KEYWORDS)
target_link_libraries(tavolix_test_support_hidraw_testbed
  PUBLIC tavolix_hid_emulated_firmware tavolix_hid_api
  PRIVATE PkgConfig::UMOCKDEV util)
