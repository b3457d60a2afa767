# The storage speed table: the TCP server against a local redis-server when installed, the local
# client and the broker against reading the file and the store itself, and idle wake-ups.
ondrix_add_benchmark(storage_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/StorageBench.cpp
    LIBS OndrixStorageTcp OndrixStorageClientCore OndrixTestHangGuard)
if(TARGET storage_bench)
    target_include_directories(storage_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/storage/tcp)
    # The broker activates the storage service from the library beside the program.
    add_dependencies(storage_bench OndrixStorage)
endif()
