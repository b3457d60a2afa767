# Device images as the update server writes them (TLV records), for the image reader's tests, the
# device update tests and the fake update server.
add_library(OndrixTestSupportDeviceImage STATIC DeviceImageBuilder.cpp DeviceImageBuilder.h)
set_target_properties(OndrixTestSupportDeviceImage PROPERTIES POSITION_INDEPENDENT_CODE ON)
# Included as <support/DeviceImageBuilder.h>.
target_include_directories(OndrixTestSupportDeviceImage PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/..)
