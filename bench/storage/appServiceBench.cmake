# Storage operations per second through the app-service broker beside the same on the store.
ondrix_add_benchmark(storage_appservice_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/AppServiceStorageBench.cpp
    LIBS OndrixStorageService OndrixPlatformAppService)
if(TARGET storage_appservice_bench)
    add_dependencies(storage_appservice_bench OndrixStorage)
endif()
