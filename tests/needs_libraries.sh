#!/bin/sh
# Fails unless the program names each library as one it needs: the NEEDED entries of its dynamic
# section, which the loader, ldd and packaging tools read.
# Usage: needs_libraries.sh PROGRAM LIBRARY...
program="$1"
shift
needed="$(readelf -d "$program")" || exit 1
status=0
for lib in "$@"; do
    if ! printf '%s\n' "$needed" | grep -q "(NEEDED).*\[$lib\.so"; then
        echo "$program does not link $lib" >&2
        status=1
    fi
done
exit "$status"
