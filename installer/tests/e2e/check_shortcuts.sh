#!/usr/bin/env bash
# Parses the shortcuts that the end-to-end install wrote with lnkinfo and checks their fields.
# usage: check_shortcuts.sh FOLDER (holding start-menu.lnk, desktop.lnk, install-folder.txt and
# program-size.txt)
set -euo pipefail
folder=$1
install_folder=$(cat "$folder/install-folder.txt")
program_size=$(cat "$folder/program-size.txt")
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
    # Debian 12's lnkinfo prints the file size as its "Show Window value"; the show command is
    # checked through Wine's own reader instead.
    expect "file size" "$(field 'File size' "$output")" "$program_size bytes"
    expect "attributes" "$(field 'File attribute flags' "$output")" "0x00000080"
    last_item=$(printf '%s\n' "$output" | sed -n 's/^[[:space:]]*Long name[[:space:]]*: //p' | tail -n 1)
    expect "last item of the target's ID list" "$last_item" "kavrel-atelo.exe"
done
[ $status -eq 0 ] && echo "2 passed, 0 failed" || echo "shortcut check failed"
exit $status
