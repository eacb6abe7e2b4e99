#!/bin/bash
# Stands in for the guest client: records its arguments (NUL-separated) and its process
# id beside itself. With a file "guest-mode" holding "child" it starts a long sleep, records
# that child's id and prints until it is killed; otherwise it prints for about a second
# and ends with a burst of lines.
dir="$(dirname "$0")"
printf '%s\0' "$@" > "$dir/guest-args.bin"
echo $$ > "$dir/guest-pid.txt"
if [ "$(cat "$dir/guest-mode" 2>/dev/null)" = child ]; then
    sleep 300 &
    echo $! > "$dir/guest-child.txt"
    n=0
    while true; do
        n=$((n + 1))
        echo "working $n"
        sleep 0.1
    done
fi
for i in 1 2 3 4 5 6 7 8 9 10; do
    echo "tick $i"
    sleep 0.1
done
for i in $(seq 1 400); do
    echo "burst line $i"
done
