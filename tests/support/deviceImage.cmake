# Device images as the update server writes them (TLV records), for the image reader's tests, the
# device update tests and the fake update server. Included as "support/DeviceImageBuilder.h".
add_library(OndrixTestSupportDeviceImage STATIC DeviceImageBuilder.cpp DeviceImageBuilder.h)
set_target_properties(OndrixTestSupportDeviceImage PROPERTIES POSITION_INDEPENDENT_CODE ON)
ondrix_expose_headers(OndrixTestSupportDeviceImage AS support HEADERS DeviceImageBuilder.h)
