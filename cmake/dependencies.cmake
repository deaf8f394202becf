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

# zlib. Windows has no zlib1.dll (Debian's Wine brings one, which hides a dynamic link), so the
# windows build links the static library; a tree configured before keeps the import library in
# its cache, hence the reset.
if(KAVREL_WINDOWS)
    set(ZLIB_USE_STATIC_LIBS ON)
    if(ZLIB_LIBRARY_RELEASE MATCHES "\\.dll\\.a$")
        unset(ZLIB_LIBRARY_RELEASE CACHE)
    endif()
endif()
find_package(ZLIB REQUIRED)

# libzip (with zlib).
if(KAVREL_WINDOWS)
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

# Vulkan headers and volk (volk.c is compiled once, inside the GPU layer), and GLFW: the system's
# for the host, built from Debian's source package for Windows.
add_library(deps_vulkan INTERFACE)
add_library(deps_volk INTERFACE)
add_library(deps_glfw INTERFACE)
if(KAVREL_WINDOWS)
    target_include_directories(deps_vulkan SYSTEM INTERFACE ${KAVREL_HEADER_LINKS})
    set(KAVREL_VOLK_SOURCE ${KAVREL_HEADER_LINKS}/volk.c)
    find_package(glfw3 CONFIG REQUIRED PATHS ${KAVREL_DEPS_PREFIX} NO_DEFAULT_PATH)
else()
    set(KAVREL_VOLK_SOURCE /usr/include/volk.c)
    find_package(glfw3 REQUIRED)
endif()
target_link_libraries(deps_volk INTERFACE deps_vulkan ${CMAKE_DL_LIBS})
target_link_libraries(deps_glfw INTERFACE glfw)
add_library(deps::vulkan ALIAS deps_vulkan)
add_library(deps::volk ALIAS deps_volk)
add_library(deps::glfw ALIAS deps_glfw)

# Dear ImGui from Debian's source package (fetched by scripts/setup), built with our own imconfig:
# the core and the GLFW input backend.
set(_imgui ${KAVREL_DEPS_DIR}/src/imgui)
add_library(deps_imgui STATIC
    ${_imgui}/imgui.cpp
    ${_imgui}/imgui_draw.cpp
    ${_imgui}/imgui_tables.cpp
    ${_imgui}/imgui_widgets.cpp
    ${_imgui}/backends/imgui_impl_glfw.cpp)
target_include_directories(deps_imgui SYSTEM PUBLIC ${_imgui} ${_imgui}/backends
    ${CMAKE_SOURCE_DIR}/cmake/imgui)
target_compile_definitions(deps_imgui PUBLIC IMGUI_USER_CONFIG="imconfig_kavrel.h")
# Third-party code: built without our warning flags, and for size in Release (its layout runs
# once a frame and is never what a frame waits for), which keeps the product within 4 MB.
target_compile_options(deps_imgui PRIVATE -w $<$<CONFIG:Release>:-Os>)
target_link_libraries(deps_imgui PUBLIC deps_glfw)
add_library(deps::imgui ALIAS deps_imgui)

# stb_image from libstb-dev, its implementation compiled once (cmake/stb).
add_library(deps_stb_image STATIC ${CMAKE_SOURCE_DIR}/cmake/stb/stb_image.c)
if(KAVREL_WINDOWS)
    target_include_directories(deps_stb_image SYSTEM PUBLIC ${KAVREL_HEADER_LINKS})
endif()
# Third-party code: built without our warning flags.
target_compile_options(deps_stb_image PRIVATE -w)
add_library(deps::stb_image ALIAS deps_stb_image)

# The lavapipe of the backports (Mesa 25, unpacked by scripts/setup), on which Wine's Direct3D 12
# runs here: the Direct3D 12 tests point VK_ICD_FILENAMES at its ICD file.
if(KAVREL_WINDOWS)
    set(KAVREL_D3D12_LAVAPIPE_ICD ${KAVREL_DEPS_DIR}/lavapipe-backports/lvp_icd.json CACHE FILEPATH
        "ICD file of the lavapipe that the Direct3D 12 tests run on under Wine")
endif()
