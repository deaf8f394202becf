# The install step, the embedded package and the archive reader (portable, in kavrel_engine), the
# file-system layer of each build, their tests and the extraction benchmark (host build).

find_package(ZLIB REQUIRED)

target_sources(kavrel_engine PRIVATE
    src/engine/install/archive_reader.cpp
    src/engine/files/file_error.cpp
    src/engine/files/file_system.cpp
    src/engine/install/install_package.cpp
    src/engine/install/installed_list.cpp
    src/engine/install/old_copies.cpp
    src/engine/install/safe_relative_path.cpp
    src/engine/install/zip_stored_names.cpp
)
target_link_libraries(kavrel_engine PUBLIC deps::zip ZLIB::ZLIB)

if(KAVREL_WINDOWS)
    # The portable install code calls the file-system layer, which lives in kavrel_engine_win32
    # (itself linked to kavrel_engine): a cycle of static libraries that CMake repeats on the line.
    target_link_libraries(kavrel_engine PUBLIC kavrel_engine_win32)
    # Only the product links the embedded package and the Windows integration.
    target_sources(kavrel_setup_program PRIVATE
        src/engine/install/install_step_win32.cpp
        src/engine/install/payload_win32.cpp
    )
else()
    target_sources(kavrel_engine PRIVATE src/engine/files/file_system_posix.cpp)
endif()

set(install_tests ${CMAKE_CURRENT_SOURCE_DIR}/tests/install)
kavrel_add_test(NAME install_unit_test LABELS unit
    SOURCES ${install_tests}/safe_relative_path_test.cpp
            ${install_tests}/installed_list_test.cpp
            ${install_tests}/archive_reader_test.cpp
            ${install_tests}/test_package.cpp
    LIBS kavrel_engine)

if(KAVREL_WINDOWS)
    kavrel_add_test(NAME install_wine_test LABELS wine
        SOURCES ${install_tests}/file_system_win32_test.cpp
                ${install_tests}/install_in_use_win32_test.cpp
                ${install_tests}/test_package.cpp
        LIBS kavrel_engine)

    # The demonstration package embedded in a test executable, as the product embeds its own.
    set(KAVREL_PAYLOAD_FILE ${KAVREL_DEMO_PACKAGE})
    set(payload_assembly ${CMAKE_CURRENT_BINARY_DIR}/payload-test.S)
    configure_file(assets/payload.S.in ${payload_assembly} @ONLY)
    set_source_files_properties(${payload_assembly} PROPERTIES OBJECT_DEPENDS ${KAVREL_DEMO_PACKAGE})
    kavrel_add_test(NAME payload_wine_test LABELS wine
        SOURCES ${install_tests}/payload_win32_test.cpp src/engine/install/payload_win32.cpp ${payload_assembly}
        LIBS kavrel_engine)
    add_dependencies(payload_wine_test kavrel_demo_package)
else()
    # The step's portable paths on the POSIX layer; Windows' own rules are tested above.
    kavrel_add_test(NAME install_step_unit_test LABELS unit
        SOURCES ${install_tests}/install_package_test.cpp ${install_tests}/test_package.cpp
        LIBS kavrel_engine)
    add_executable(install_benchmark bench/install_benchmark.cpp ${install_tests}/test_package.cpp)
    target_link_libraries(install_benchmark PRIVATE kavrel_engine)
endif()
