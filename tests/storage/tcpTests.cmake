# Tests of the TCP storage protocol and server (included by tests/storage/CMakeLists.txt).
ondrix_add_gtest(tcpProtocolTests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tcpProtocolTests.cpp
    LIBS OndrixStorageProtocol)

ondrix_add_gtest(tcpServerTests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tcpServerTests.cpp ${CMAKE_CURRENT_LIST_DIR}/tcpLoadTests.cpp
    LIBS OndrixStorageTcp OndrixTestSupport)
target_include_directories(tcpServerTests PRIVATE ${CMAKE_CURRENT_LIST_DIR})

# The library as a host loads it: getLibraryInterface, the root's slots through the raw table.
ondrix_add_gtest(tcpLibraryTests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tcpLibraryTests.cpp
    LIBS OndrixStorageProtocol OndrixContract OndrixTestSupport ${CMAKE_DL_LIBS})
target_include_directories(tcpLibraryTests PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_compile_definitions(tcpLibraryTests PRIVATE ONDRIX_STORAGE_LIBRARY="$<TARGET_FILE:OndrixStorage>")
add_dependencies(tcpLibraryTests OndrixStorage)
