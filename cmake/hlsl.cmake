# Direct3D 12 shaders: HLSL compiled at build time to shader model 5.0 containers by our own
# program for the build machine (tools/hlsl_to_dxbc, over the vkd3d-shader that scripts/setup
# fetches), in the windows build only; embedded as the SPIR-V is.

set(KAVREL_EMBED_BYTES ${CMAKE_CURRENT_LIST_DIR}/embed_bytes.cmake)

if(KAVREL_WINDOWS)
    include(ExternalProject)
    set(_hlsl_tool ${CMAKE_BINARY_DIR}/hlsl_to_dxbc)
    set(KAVREL_HLSL_COMPILER ${_hlsl_tool}/hlsl_to_dxbc)
    set(KAVREL_DXBC_CONTAINER_TEST ${_hlsl_tool}/dxbc_container_test)
    # Built with the build machine's compilers; its own build decides what is out of date, so it
    # runs every time and the shaders are compiled again only when the compiler changed.
    ExternalProject_Add(hlsl_to_dxbc
        SOURCE_DIR ${PROJECT_SOURCE_DIR}/tools/hlsl_to_dxbc
        BINARY_DIR ${_hlsl_tool}
        CMAKE_GENERATOR Ninja
        CMAKE_CACHE_ARGS
            -DCMAKE_C_COMPILER:FILEPATH=/usr/bin/gcc
            -DCMAKE_CXX_COMPILER:FILEPATH=/usr/bin/g++
            -DCMAKE_BUILD_TYPE:STRING=Release
            -DVKD3D_SOURCE_DIR:PATH=${KAVREL_DEPS_DIR}/src/wine/libs/vkd3d
        BUILD_COMMAND ${CMAKE_COMMAND} --build ${_hlsl_tool} --parallel 4
        BUILD_ALWAYS ON
        BUILD_BYPRODUCTS ${KAVREL_HLSL_COMPILER} ${KAVREL_DXBC_CONTAINER_TEST}
        INSTALL_COMMAND "")
endif()

# kavrel_compile_hlsl(<target> SOURCE file ENTRY entry PROFILE profile SYMBOL name HEADER header
#                     NAMESPACE namespace):
# compiles one entry point of an HLSL file (SOURCE relative to the calling directory) for a
# profile such as vs_5_0 or ps_5_0, and adds to the target a definition of the container as
# `const std::span<const unsigned char> name` in the namespace, declared in `header`. Builds
# without Direct3D 12 (the host build) get an empty span.
function(kavrel_compile_hlsl target)
    cmake_parse_arguments(H "" "SOURCE;ENTRY;PROFILE;SYMBOL;HEADER;NAMESPACE" "" ${ARGN})
    set(dir ${CMAKE_CURRENT_BINARY_DIR}/shaders)
    set(cpp ${dir}/${H_SYMBOL}.cpp)
    set(dxbc "")
    set(input "")
    if(KAVREL_WINDOWS)
        set(dxbc ${dir}/${H_SYMBOL}.dxbc)
        set(input -DINPUT=${dxbc})
        add_custom_command(OUTPUT ${dxbc}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
            COMMAND ${KAVREL_HLSL_COMPILER} ${CMAKE_CURRENT_SOURCE_DIR}/${H_SOURCE} ${H_ENTRY}
                    ${H_PROFILE} ${dxbc}
            DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${H_SOURCE} ${KAVREL_HLSL_COMPILER} hlsl_to_dxbc
            VERBATIM)
        set_property(GLOBAL APPEND PROPERTY KAVREL_DXBC_CONTAINERS ${dxbc})
    endif()
    add_custom_command(OUTPUT ${cpp}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
        COMMAND ${CMAKE_COMMAND} ${input} -DOUTPUT=${cpp} -DSYMBOL=${H_SYMBOL} -DHEADER=${H_HEADER}
                -DNAMESPACE=${H_NAMESPACE} -P ${KAVREL_EMBED_BYTES}
        DEPENDS ${dxbc} ${KAVREL_EMBED_BYTES}
        VERBATIM)
    target_sources(${target} PRIVATE ${cpp})
endfunction()

# The compiler's own tests, and every container the build compiled: each has its code chunk
# named as Microsoft's compiler names it and a checksum that vkd3d-shader accepts.
function(_kavrel_add_dxbc_container_test)
    get_property(containers GLOBAL PROPERTY KAVREL_DXBC_CONTAINERS)
    add_test(NAME dxbc_container_test COMMAND ${KAVREL_DXBC_CONTAINER_TEST} ${containers})
    set_tests_properties(dxbc_container_test PROPERTIES LABELS unit)
endfunction()
if(KAVREL_WINDOWS)
    cmake_language(DEFER CALL _kavrel_add_dxbc_container_test)
endif()
