# Device images as the update server writes them (TLV records), for the image reader's tests, the
# device update tests and the fake update server. Included as "support/DeviceImageBuilder.h".
ondrix_add_static_library(OndrixTestSupportDeviceImage AS support
    SOURCES DeviceImageBuilder.cpp DeviceImageBuilder.h)
