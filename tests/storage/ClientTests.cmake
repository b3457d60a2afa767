# Tests of the storage client library OndrixStorageClient (included by tests/storage/CMakeLists.txt).

# An independent host: loads the library by path and calls IStorage through the raw tables, with
# only the contract's own headers.
add_executable(ClientRawTableCheck ${CMAKE_CURRENT_LIST_DIR}/ClientRawTableCheck.cpp)
target_link_libraries(ClientRawTableCheck PRIVATE OndrixContract OndrixTestSupport ${CMAKE_DL_LIBS})
add_dependencies(ClientRawTableCheck OndrixStorageClient OndrixStorage)
add_test(NAME ClientRawTableCheck COMMAND ClientRawTableCheck $<TARGET_FILE:OndrixStorageClient>)
set_tests_properties(ClientRawTableCheck PROPERTIES LABELS qtfree TIMEOUT 120)

# The remote client against the real OndrixStorage TCP server on loopback, no server, bad peers.
ondrix_add_gtest(ClientRemoteStorageTests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/RemoteStorageClientTests.cpp
    LIBS OndrixStorageClientCore OndrixTestSupport ${CMAKE_DL_LIBS})
target_include_directories(ClientRemoteStorageTests PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_compile_definitions(ClientRemoteStorageTests PRIVATE ONDRIX_STORAGE_LIBRARY="$<TARGET_FILE:OndrixStorage>")
add_dependencies(ClientRemoteStorageTests OndrixStorage)

# The local client through the app-service broker and the real OndrixStorage on a temporary
# root; ClientSlowService stands in for a service that answers late.
ondrix_add_library_module(ClientSlowService
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ClientSlowService.cpp
    LIBS OndrixPlatformAppService
    EXPORTS DllGetActivationFactory clientSlowServiceSetRunDelay)
ondrix_add_gtest(ClientLocalStorageTests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/LocalStorageClientTests.cpp
    LIBS OndrixStorageClientCore OndrixTestSupport ${CMAKE_DL_LIBS})
target_include_directories(ClientLocalStorageTests PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_compile_definitions(ClientLocalStorageTests PRIVATE
    ONDRIX_CLIENT_SLOW_SERVICE="$<TARGET_FILE:ClientSlowService>")
add_dependencies(ClientLocalStorageTests OndrixStorage OndrixStorageClient ClientSlowService)
