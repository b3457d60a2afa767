# Tests of the file store, the storage app service's request handler, and the service end to
# end through the app-service broker and the real OndrixStorage library.
ondrix_add_gtest(storageFileStoreTests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/FileStoreTests.cpp
    LIBS OndrixStorageService OndrixTestSupport)

ondrix_add_gtest(storageServiceTests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/StorageServiceTests.cpp
    LIBS OndrixStorageService OndrixTestSupport)

ondrix_add_gtest(storageEndToEndTests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/StorageEndToEndTests.cpp
    LIBS OndrixStorageService OndrixTestSupport ${CMAKE_DL_LIBS})
target_compile_definitions(storageEndToEndTests PRIVATE ONDRIX_STORAGE_LIBRARY="$<TARGET_FILE:OndrixStorage>")
add_dependencies(storageEndToEndTests OndrixStorage)
