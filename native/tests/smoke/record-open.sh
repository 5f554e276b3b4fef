#!/bin/sh
# Stands in for xdg-open in the smoke test: records the address instead of starting a browser.
echo "$1" >>"${BX_OPEN_LOG:?}"
