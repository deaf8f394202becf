# kavrel_add_test(NAME name SOURCES ... [LIBS ...] [LABELS ...] [LOCKS ...] [TIMEOUT s])
# One test executable, run by ctest as one test; on Windows through the Wine emulator with the
# build tree's own Wine prefix. LOCKS names shared resources (for example the Wine user profile)
# that the test must not share with another running test.
function(kavrel_add_test)
    cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS;LOCKS;ARGS" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest_main)
    add_test(NAME ${T_NAME} COMMAND ${T_NAME} ${T_ARGS})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    set_tests_properties(${T_NAME} PROPERTIES
        LABELS "${T_LABELS}"
        TIMEOUT ${T_TIMEOUT}
        ENVIRONMENT "KAVREL_WINE_DIR=${CMAKE_BINARY_DIR}/wine")
    if(T_LOCKS)
        set_tests_properties(${T_NAME} PROPERTIES RESOURCE_LOCK "${T_LOCKS}")
    endif()
endfunction()
