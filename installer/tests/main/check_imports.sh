#!/usr/bin/env bash
# Fails when a Windows program imports a DLL that a plain Windows 10 or 11 installation may lack.
# Everything else is linked statically or loaded at run time (the Vulkan loader, through volk).
# Under Wine such an import goes unseen: Debian's Wine puts zlib1.dll and others in every prefix.
# usage: check_imports.sh PRODUCT.exe [FOLDER]   the product, then every other .exe under FOLDER
# (Wine's prefixes, CMake's own probes and the uninstallers that install tests copy from setup
# programs left out: a copy may be stale, and its source is checked itself)
set -euo pipefail
objdump=/usr/bin/x86_64-w64-mingw32-objdump

# Part of every edition of Windows 10 and 11, none an optional feature. Lower case.
windows_dlls=(
    kernel32.dll # processes, files, memory
    user32.dll   # windows and messages
    gdi32.dll    # device contexts, for windows
    advapi32.dll # the registry
    shell32.dll  # known folders, shell links
    ole32.dll    # COM
    oleaut32.dll # COM's automation types
    msvcrt.dll   # MinGW's C runtime, a system component since Windows XP
    comdlg32.dll # common dialogs
    comctl32.dll # common controls
    shlwapi.dll  # shell path helpers
    version.dll  # version resources
)

product=$1
programs=("$product")
if [ $# -ge 2 ]; then
    while IFS= read -r -d '' program; do
        [ "$program" -ef "$product" ] || programs+=("$program")
    done < <(find "$2" \( -name CMakeFiles -o -name drive_c \) -prune -o -name '*.exe' ! -name desinstalar.exe -type f -print0 | sort -z)
fi

status=0
for program in "${programs[@]}"; do
    if ! dump=$("$objdump" -p "$program"); then
        echo "FAIL $program: not readable as a PE file"
        status=1
        continue
    fi
    dlls=$(printf '%s\n' "$dump" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr '[:upper:]' '[:lower:]' | sort -u)
    # Every program imports from kernel32.dll at least: no names means the table was not read.
    if [ -z "$dlls" ]; then
        echo "FAIL $program: no imported DLL found"
        status=1
        continue
    fi
    for dll in $dlls; do
        known=0
        for windows_dll in "${windows_dlls[@]}"; do
            [ "$dll" = "$windows_dll" ] && known=1
        done
        if [ $known -eq 0 ]; then
            echo "FAIL $program imports $dll, which not every Windows installation has"
            status=1
        fi
    done
done
[ $status -eq 0 ] && echo "${#programs[@]} programs import only Windows' own DLLs"
exit $status
