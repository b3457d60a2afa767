# The simulated device's firmware layout (SimulatedFirmware.h) and its bootloader's write task
# (SimulatedBootloader.h): built into the simulator, which checks what its bootloader receives,
# and linked by the tests and the fake update server, which build firmware for it. A fragment rather than a folder of its own so that whoever needs it first
# (the simulator's CMakeLists.txt or tests/support) includes it; the guard keeps one target.
if(NOT TARGET OndrixSimulatedFirmware)
    add_library(OndrixSimulatedFirmware STATIC
        ${CMAKE_CURRENT_LIST_DIR}/SimulatedBootloader.cpp
        ${CMAKE_CURRENT_LIST_DIR}/SimulatedBootloader.h
        ${CMAKE_CURRENT_LIST_DIR}/SimulatedFirmware.cpp
        ${CMAKE_CURRENT_LIST_DIR}/SimulatedFirmware.h)
    set_target_properties(OndrixSimulatedFirmware PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_link_libraries(OndrixSimulatedFirmware PRIVATE OndrixContract)
    # Included as <Simulator/SimulatedFirmware.h>.
    target_include_directories(OndrixSimulatedFirmware PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
endif()
