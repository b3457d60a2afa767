# Tests of the storage client library OndrixStorageClient (included by tests/storage/CMakeLists.txt).

# An independent host: loads the library by path and calls IStorage through the raw tables, with
# only the contract's own headers.
add_executable(ClientRawTableCheck ${CMAKE_CURRENT_LIST_DIR}/ClientRawTableCheck.cpp)
target_link_libraries(ClientRawTableCheck PRIVATE OndrixContract ${CMAKE_DL_LIBS})
add_dependencies(ClientRawTableCheck OndrixStorageClient OndrixStorage)
add_test(NAME ClientRawTableCheck COMMAND ClientRawTableCheck $<TARGET_FILE:OndrixStorageClient>)
set_tests_properties(ClientRawTableCheck PROPERTIES LABELS qtfree TIMEOUT 120)
