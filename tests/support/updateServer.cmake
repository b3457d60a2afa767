# The fake update server: a library for tests and the program ondrix-fake-update-server for
# trying the firmware update by hand. Its images carry the simulated device's firmware.
# Included as "support/FakeUpdateServer.h".
find_package(nlohmann_json 3 REQUIRED)
ondrix_add_static_library(OndrixTestSupportUpdateServer AS support
    SOURCES FakeUpdateServer.cpp FakeUpdateServer.h
    LINKS OndrixTestSupportDeviceImage OndrixFrameworkNetwork Threads::Threads
    PRIVATE_LINKS OndrixContract OndrixSimulatedFirmware nlohmann_json::nlohmann_json)

add_executable(ondrix-fake-update-server FakeUpdateServerMain.cpp)
target_link_libraries(ondrix-fake-update-server PRIVATE OndrixTestSupportUpdateServer)
