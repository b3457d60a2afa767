# Round trips per second of the TCP storage server, and of a local redis-server when installed.
ondrix_add_benchmark(tcp_storage_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/TcpStorageBench.cpp
    LIBS OndrixStorageTcp)
if(TARGET tcp_storage_bench)
    target_include_directories(tcp_storage_bench PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../../tests/storage)
endif()
