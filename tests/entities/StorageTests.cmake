# Tests of the storage front end (Storage, LocalStorage, StorageDataModel): against a store in
# memory always, and through the real storage client library and service once they are built.
if(NOT ONDRIX_WITH_QT)
    return()
endif()

ondrix_add_gtest(StorageFrontEndTest QT
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/StorageTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/LocalStorageTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/core/LocalStorageTestData.h
        ${CMAKE_CURRENT_LIST_DIR}/StorageDataModelTest.cpp
    LIBS OndrixServiceRoot OndrixQtTestSupport Qt5::Qml Qt5::Test)

if(TARGET OndrixStorageClient)
    # A first start on an empty temporary store, through the library that the program binds.
    ondrix_add_gtest(LocalStorageLibraryTest QT
        SOURCES
            ${CMAKE_CURRENT_LIST_DIR}/LocalStorageLibraryTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/core/LocalStorageTestData.h
        LIBS OndrixEntities OndrixTestSupport Qt5::Qml)
    add_dependencies(LocalStorageLibraryTest OndrixStorageClient)
    target_compile_definitions(LocalStorageLibraryTest PRIVATE
        STORAGE_CLIENT_DIR="$<TARGET_FILE_DIR:OndrixStorageClient>")

    # The program itself, started twice as a new user would, under a virtual display.
    find_program(ONDRIX_XVFB_RUN xvfb-run)
    if(ONDRIX_XVFB_RUN AND TARGET OndrixService)
        add_test(NAME LocalStorageFirstStart
            COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/LocalStorageFirstStart.sh $<TARGET_FILE:OndrixService>)
        set_tests_properties(LocalStorageFirstStart PROPERTIES LABELS "xvfb" TIMEOUT 180)
    endif()
endif()
