# ondrix_add_qml_cache_resources(<out variable> <absolute .qrc files>...)
# Compiles the QML and JavaScript files of the given resource files ahead of time (qmlcachegen) and
# puts the rest of each resource file through rcc; sets <out variable> to the sources to compile.
# It does what Qt's qtquick_compiler_add_resources does, with one difference: that function
# rewrites the filtered resource file (<name>_qmlcache.qrc) at every configure, so every
# configure regenerated each qrc_<name>_qmlcache.cpp and relinked the program. Here the filtered
# file is replaced only when its content changes.
function(ondrix_add_qml_cache_resources out_variable)
    find_package(Qt5 COMPONENTS Core Qml REQUIRED)
    set(qmlcachegen "${_qt5Core_install_prefix}/lib/qt5/bin/qmlcachegen")
    if(NOT EXISTS "${qmlcachegen}")
        message(FATAL_ERROR "qmlcachegen is missing: ${qmlcachegen} (Debian package qtdeclarative5-dev-tools)")
    endif()
    get_target_property(rcc Qt5::rcc IMPORTED_LOCATION)

    set(outputs "")
    set(filtered_files "")
    set(compiled_qrcs "")
    set(loader_mappings "")
    foreach(qrc ${ARGN})
        get_filename_component(name ${qrc} NAME_WE)
        set(filtered "${CMAKE_CURRENT_BINARY_DIR}/${name}_qmlcache.qrc")
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${qrc})
        # The resource file without its compiled entries, replaced only when it changes.
        execute_process(COMMAND ${qmlcachegen} --filter-resource-file ${qrc} -o "${filtered}.new"
            RESULT_VARIABLE result)
        if(NOT result EQUAL 0)
            message(FATAL_ERROR "qmlcachegen could not filter ${qrc}")
        endif()
        configure_file("${filtered}.new" "${filtered}" COPYONLY)
        list(APPEND filtered_files "${filtered}")
        list(APPEND loader_mappings "--resource-file-mapping=${qrc}=${filtered}")

        execute_process(COMMAND ${rcc} -list ${qrc} OUTPUT_VARIABLE entries)
        string(REGEX REPLACE "[\r\n]+" ";" entries "${entries}")
        set(has_compiled FALSE)
        foreach(entry ${entries})
            if(NOT entry MATCHES "[.](qml|js|mjs)$")
                continue()
            endif()
            # The output name the Qt loader expects: the path below this folder, "." and "/" as "_".
            file(RELATIVE_PATH relative ${CMAKE_CURRENT_SOURCE_DIR} ${entry})
            string(REPLACE ".qml" "_qml" relative ${relative})
            string(REPLACE ".js" "_js" relative ${relative})
            string(REPLACE ".mjs" "_mjs" relative ${relative})
            string(REPLACE "/" "_" relative ${relative})
            set(output "${CMAKE_CURRENT_BINARY_DIR}/${relative}.cpp")
            add_custom_command(OUTPUT ${output}
                COMMAND ${qmlcachegen} --resource=${qrc} ${entry} -o ${output}
                DEPENDS ${entry} ${qrc}
                VERBATIM)
            list(APPEND outputs ${output})
            set(has_compiled TRUE)
        endforeach()
        if(has_compiled)
            list(APPEND compiled_qrcs ${qrc})
        endif()
    endforeach()

    if(compiled_qrcs)
        set(loader "${CMAKE_CURRENT_BINARY_DIR}/qmlcache_loader.cpp")
        add_custom_command(OUTPUT ${loader}
            COMMAND ${qmlcachegen} ${loader_mappings} ${compiled_qrcs} -o ${loader}
            DEPENDS ${compiled_qrcs}
            VERBATIM)
        list(APPEND outputs ${loader})
    endif()
    qt5_add_resources(resources ${filtered_files})
    set(${out_variable} ${resources} ${outputs} PARENT_SCOPE)
endfunction()
