#!/bin/bash
# Placed first on PATH as "ps": records how it was called, then lists as ps does.
printf '%s\0' "$@" > "$ORVEXFOX_PS_LOG"
exec /usr/bin/ps "$@"
