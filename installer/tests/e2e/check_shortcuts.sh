#!/usr/bin/env bash
# Parses the shortcuts that the end-to-end install wrote with lnkinfo and checks their fields.
# usage: check_shortcuts.sh FOLDER (holding start-menu.lnk, desktop.lnk and install-folder.txt)
set -euo pipefail
folder=$1
install_folder=$(cat "$folder/install-folder.txt")
status=0

field() {  # field LABEL OUTPUT: the value after "LABEL<tabs>: "
    printf '%s\n' "$2" | sed -n "s/^[[:space:]]*$1[[:space:]]*: //p" | head -n 1
}

expect() {  # expect NAME ACTUAL WANTED
    if [ "$2" != "$3" ]; then
        echo "FAIL $link: $1 is '$2', expected '$3'"
        status=1
    fi
}

for link in start-menu.lnk desktop.lnk; do
    output=$(lnkinfo "$folder/$link")
    expect "name" "$(field 'Description' "$output")" "Kavrel Plenara"
    expect "relative path" "$(field 'Relative path' "$output")" "./kavrel-atelo.exe"
    expect "working directory" "$(field 'Working directory' "$output")" "$install_folder"
    expect "icon location" "$(field 'Icon location' "$output")" "$install_folder\\kavrel-atelo.exe"
    expect "icon index" "$(field 'Icon index' "$output")" "0"
    expect "show window" "$(field 'Show Window value' "$output")" "0x00000001"
    expect "attributes" "$(field 'File attribute flags' "$output")" "0x00000080"
    if ! printf '%s\n' "$output" | grep -q 'Link target identifier'; then
        echo "FAIL $link: no link target identifier list"
        status=1
    fi
done
[ $status -eq 0 ] && echo "2 passed, 0 failed" || echo "shortcut check failed"
exit $status
