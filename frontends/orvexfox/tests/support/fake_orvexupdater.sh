#!/bin/bash
# Stands in for the updater: appends its arguments (NUL-separated, one start a line).
dir="$(dirname "$0")"
{ printf '%s\0' "$@"; echo; } >> "$dir/updater-args.txt"
