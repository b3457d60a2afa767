# Helpers of the device network tests and of the update tests that run a device network: the
# library's log lines, receiving streams and wire bytes for the link layer, a scripted loopback
# USB backend, a scripted stand-in for libusb behind the libusb backend's function table, a raw
# host that reads a device's transfers with the host's parser, and networks over simulated
# devices. Included as "support/<File>.h".
find_package(GTest REQUIRED)
ondrix_add_static_library(OndrixDeviceNetworkTestSupport AS support
    SOURCES
        DeviceNetworkLogCapture.cpp
        DeviceNetworkLogCapture.h
        CountingObserver.h
        FakeLibusb.cpp
        FakeLibusb.h
        LinkTestSupport.h
        LoopbackUsb.cpp
        LoopbackUsb.h
        NetworkTestSupport.cpp
        NetworkTestSupport.h
        RawHost.cpp
        RawHost.h
    LINKS OndrixUsbLibrary OndrixDeviceNetworkCore OndrixFrameworkLog OndrixTestBasics GTest::gtest)
