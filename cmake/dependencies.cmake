# Locates every third-party dependency for the current build and exposes it as a `deps::` target.
#
# The windows build never sees /usr/include: header-only dependencies reach it through a folder of
# links under the build tree, and compiled ones come from KAVREL_DEPS_PREFIX (built by scripts/setup).

if(KAVREL_WINDOWS)
    set(_links ${CMAKE_BINARY_DIR}/header-links)
    file(MAKE_DIRECTORY ${_links})
    foreach(_entry IN ITEMS fmt stb vulkan vk_video volk.h volk.c)
        if(EXISTS /usr/include/${_entry} AND NOT EXISTS ${_links}/${_entry})
            file(CREATE_LINK /usr/include/${_entry} ${_links}/${_entry} SYMBOLIC)
        endif()
    endforeach()
    set(KAVREL_HEADER_LINKS ${_links})
else()
    set(KAVREL_HEADER_LINKS "")
endif()

# {fmt}, header-only in both builds.
add_library(deps_fmt INTERFACE)
target_compile_definitions(deps_fmt INTERFACE FMT_HEADER_ONLY)
if(KAVREL_WINDOWS)
    target_include_directories(deps_fmt SYSTEM INTERFACE ${KAVREL_HEADER_LINKS})
endif()
add_library(deps::fmt ALIAS deps_fmt)

# libzip (with zlib).
if(KAVREL_WINDOWS)
    find_package(ZLIB REQUIRED)
    find_package(libzip CONFIG REQUIRED PATHS ${KAVREL_DEPS_PREFIX} NO_DEFAULT_PATH)
    add_library(deps_zip INTERFACE)
    target_link_libraries(deps_zip INTERFACE libzip::zip)
else()
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
    add_library(deps_zip INTERFACE)
    target_link_libraries(deps_zip INTERFACE PkgConfig::LIBZIP)
endif()
add_library(deps::zip ALIAS deps_zip)

# GoogleTest: the system's build for the host, built from its sources for Windows.
if(KAVREL_WINDOWS)
    set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
else()
    find_package(GTest REQUIRED)
endif()
