# The setup window: screens and state machine, install worker, logo decoding and the embedded
# assets (portable, both builds), and their tests.

set(KAVREL_INTER_DIR /usr/share/fonts/opentype/inter)
set(KAVREL_LOGO_FILE ${CMAKE_CURRENT_SOURCE_DIR}/assets/logo.png)
set(KAVREL_INTER_REGULAR_FILE ${KAVREL_INTER_DIR}/Inter-Regular.otf)
set(KAVREL_INTER_BOLD_FILE ${KAVREL_INTER_DIR}/Inter-Bold.otf)
foreach(file IN ITEMS ${KAVREL_INTER_REGULAR_FILE} ${KAVREL_INTER_BOLD_FILE})
    if(NOT EXISTS ${file})
        message(FATAL_ERROR "${file} is missing: install fonts-inter (scripts/setup does)")
    endif()
endforeach()
if(KAVREL_WINDOWS)
    set(KAVREL_RODATA_SECTION ".rdata,\"dr\"")
    set(KAVREL_STACK_NOTE "")
else()
    set(KAVREL_RODATA_SECTION ".rodata")
    set(KAVREL_STACK_NOTE ".section .note.GNU-stack,\"\",@progbits")
endif()
set(window_assembly ${CMAKE_CURRENT_BINARY_DIR}/window-assets.S)
configure_file(assets/window_assets.S.in ${window_assembly} @ONLY)
set_source_files_properties(${window_assembly} PROPERTIES OBJECT_DEPENDS
    "${KAVREL_LOGO_FILE};${KAVREL_INTER_REGULAR_FILE};${KAVREL_INTER_BOLD_FILE}")

add_library(kavrel_window STATIC
    src/window/decode_logo.cpp
    src/window/detached_thread.cpp
    src/window/embedded_assets.cpp
    src/window/focus_ring.cpp
    src/window/install_worker.cpp
    src/window/installer_app.cpp
    src/window/result_channel.cpp
    src/window/screen_machine.cpp
    src/window/start_install.cpp
    src/window/white_space.cpp
    ${window_assembly}
)
target_link_libraries(kavrel_window PUBLIC kavrel_engine PRIVATE deps::stb_image)
target_link_libraries(kavrel_command_line PUBLIC kavrel_window)

# The screens drawn with Dear ImGui on the window shell, and the system's folder dialog.
add_library(kavrel_window_gui STATIC
    src/window/focus_ring_imgui.cpp
    src/window/installer_window.cpp
    src/window/screen_layout_imgui.cpp
)
target_link_libraries(kavrel_window_gui PUBLIC kavrel_window kavrel_shell)
if(KAVREL_WINDOWS)
    target_sources(kavrel_window_gui PRIVATE src/window/folder_picker_win32.cpp)
    target_link_libraries(kavrel_window_gui PUBLIC kavrel_engine_win32 ole32 uuid shell32)
endif()

set(window_tests ${CMAKE_CURRENT_SOURCE_DIR}/tests/window)
kavrel_add_test(NAME window_unit_test LABELS unit
    SOURCES ${window_tests}/white_space_test.cpp
            ${window_tests}/result_channel_test.cpp
            ${window_tests}/screen_machine_test.cpp
            ${window_tests}/decode_logo_test.cpp
            ${window_tests}/focus_ring_test.cpp
    LIBS kavrel_window)

# The screens' fonts in the shell's atlas (its font registry is internal to the shell).
kavrel_add_test(NAME screen_fonts_test LABELS unit
    SOURCES ${window_tests}/screen_fonts_test.cpp
    LIBS kavrel_window kavrel_shell)
target_include_directories(screen_fonts_test PRIVATE ${CMAKE_SOURCE_DIR}/shell/src)

# The screens laid out at several display scales, as the shell lays out a frame.
kavrel_add_test(NAME screen_layout_test LABELS unit
    SOURCES ${window_tests}/screen_layout_test.cpp
    LIBS kavrel_window_gui)
target_include_directories(screen_layout_test PRIVATE ${CMAKE_SOURCE_DIR}/shell/src)

if(NOT KAVREL_WINDOWS)
    # The worker protocol under ThreadSanitizer, which cannot share a build with AddressSanitizer:
    # this one test and the sources it needs, compiled apart with -fsanitize=thread.
    add_executable(install_worker_tsan_test
        ${window_tests}/install_worker_test.cpp
        src/window/detached_thread.cpp
        src/window/install_worker.cpp
        src/window/result_channel.cpp)
    target_include_directories(install_worker_tsan_test PRIVATE src)
    target_link_libraries(install_worker_tsan_test PRIVATE GTest::gtest_main)
    set_property(TARGET install_worker_tsan_test PROPERTY COMPILE_OPTIONS
        -Wall -Wextra -Werror -fsanitize=thread -fno-omit-frame-pointer)
    set_property(TARGET install_worker_tsan_test PROPERTY LINK_OPTIONS -fsanitize=thread)
    add_test(NAME install_worker_tsan_test COMMAND install_worker_tsan_test)
    set_tests_properties(install_worker_tsan_test PROPERTIES LABELS "unit;tsan" TIMEOUT 120
        ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1")
endif()

if(KAVREL_WINDOWS)
    # The real setup program's window under Wine on lavapipe, driven by synthetic input on the
    # test run's Xvfb display; its screens go to build/windows/screens (docs/screens holds a copy).
    # The backports' lavapipe, which Wine's Direct3D 12 needs: the program's own choice takes
    # Direct3D 12 there over Vulkan's lavapipe, a CPU adapter.
    # The variant with the large test package keeps the installing screen up for seconds; the
    # helper holds files open and closes the window.
    add_executable(window_helper ${window_tests}/window_helper_win32.cpp)
    target_include_directories(window_helper PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e)
    target_link_options(window_helper PRIVATE -municode)
    set(setup_window_test_command /usr/bin/python3 ${window_tests}/setup_window_test.py
        ${CMAKE_SOURCE_DIR}/scripts/wine-run $<TARGET_FILE:kavrel-plenara-setup>
        $<TARGET_FILE:setup-large> $<TARGET_FILE:window_helper>)
    set(lavapipe "VK_ICD_FILENAMES=${KAVREL_D3D12_LAVAPIPE_ICD};VK_DRIVER_FILES=${KAVREL_D3D12_LAVAPIPE_ICD}")
    add_test(NAME setup_window_test COMMAND ${setup_window_test_command} ${CMAKE_BINARY_DIR}/screens)
    set_tests_properties(setup_window_test PROPERTIES
        ENVIRONMENT "KAVREL_WINE_DIR=${CMAKE_BINARY_DIR}/wine;${lavapipe}")
    # The same at 200 % (192 DPI), in a prefix of its own, its screens in build/windows/screens-2x,
    # and laid out as the window at 96 DPI in the shared prefix.
    add_test(NAME setup_window_2x_test
        COMMAND ${setup_window_test_command} ${CMAKE_BINARY_DIR}/screens-2x 192
                ${CMAKE_BINARY_DIR}/wine)
    set_tests_properties(setup_window_2x_test PROPERTIES
        ENVIRONMENT "KAVREL_WINE_DIR=${CMAKE_BINARY_DIR}/wine-2x;${lavapipe}")
    set_tests_properties(setup_window_test setup_window_2x_test PROPERTIES
        LABELS "e2e;window;gpu"
        TIMEOUT 600
        RESOURCE_LOCK "wine-profile;display")
endif()

if(KAVREL_WINDOWS)
    # The same window driven by the keyboard alone.
    add_test(NAME keyboard_window_test
        COMMAND /usr/bin/python3 ${window_tests}/keyboard_window_test.py
                ${CMAKE_SOURCE_DIR}/scripts/wine-run $<TARGET_FILE:kavrel-plenara-setup>)
    set_tests_properties(keyboard_window_test PROPERTIES
        LABELS "e2e;window;gpu"
        TIMEOUT 600
        RESOURCE_LOCK "wine-profile;display"
        ENVIRONMENT "KAVREL_WINE_DIR=${CMAKE_BINARY_DIR}/wine;VK_ICD_FILENAMES=${KAVREL_D3D12_LAVAPIPE_ICD};VK_DRIVER_FILES=${KAVREL_D3D12_LAVAPIPE_ICD}")
endif()
