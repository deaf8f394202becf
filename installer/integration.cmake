# The Windows integration (registry, shortcuts, file associations), the removal step and the
# start of processes: portable pieces in kavrel_engine, their Win32 layer in kavrel_engine_win32.

target_sources(kavrel_engine PRIVATE
    src/engine/integration/file_associations.cpp
    src/engine/launch/process_start.cpp
    src/engine/integration/registry.cpp
    src/engine/removal/removal_list.cpp
    src/engine/removal/self_delete_command.cpp
    src/engine/integration/shortcut_paths.cpp
    src/engine/integration/shortcut_writer.cpp
    src/engine/integration/uninstall_entry.cpp
)

if(KAVREL_WINDOWS)
    target_sources(kavrel_engine_win32 PRIVATE
        src/engine/integration/integration_removal_win32.cpp
        src/engine/integration/integration_win32.cpp
        src/engine/launch/launch_program_win32.cpp
        src/engine/launch/process_start_win32.cpp
        src/engine/integration/registry_win32.cpp
        src/engine/removal/removal_step_win32.cpp
        src/engine/removal/self_delete_win32.cpp
        src/engine/integration/shortcut_paths_win32.cpp
        src/engine/integration/shortcut_writer_win32.cpp
    )
    target_link_libraries(kavrel_engine_win32 PUBLIC advapi32)
endif()

set(integration_tests ${CMAKE_CURRENT_SOURCE_DIR}/tests/integration)
kavrel_add_test(NAME integration_unit_test LABELS unit
    SOURCES ${integration_tests}/shortcut_bytes_test.cpp
            ${integration_tests}/registry_content_test.cpp
            ${integration_tests}/removal_list_test.cpp
            ${integration_tests}/process_text_test.cpp
    LIBS kavrel_engine)

if(KAVREL_WINDOWS)
    add_executable(integration_launch_probe ${integration_tests}/launch_probe.cpp)
    target_link_options(integration_launch_probe PRIVATE -municode)
    kavrel_add_test(NAME integration_wine_test LABELS wine LOCKS wine-profile TIMEOUT 600
        SOURCES ${integration_tests}/registry_win32_test.cpp
                ${integration_tests}/shortcuts_win32_test.cpp
                ${integration_tests}/removal_win32_test.cpp
                ${integration_tests}/processes_win32_test.cpp
                ${integration_tests}/wine_sandbox.cpp
        LIBS kavrel_engine_win32 ole32 uuid shell32
        ARGS "Z:$<TARGET_FILE:integration_launch_probe>")
    add_dependencies(integration_wine_test integration_launch_probe)
endif()
