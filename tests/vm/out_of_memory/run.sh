#!/bin/bash
# Runs the script cases of this folder through the script runner under a
# one-gigabyte address-space limit, plainly and with --jit.
#   run.sh RUNNER ENGINE SANITIZED(ON|OFF)
# Under AddressSanitizer the limit cannot work (the sanitizer reserves
# terabytes of shadow memory up front) and its operator new aborts instead
# of throwing std::bad_alloc, so there the test is skipped (status 77).
set -u
runner=$1 engine=$2 sanitized=$3
if [ "$sanitized" = ON ]; then
    echo "skipped: AddressSanitizer builds can neither limit address space nor throw std::bad_alloc"
    exit 77
fi
here=$(cd "$(dirname "$0")" && pwd)
status=0
for script in "$here"/*.zevo; do
    for mode in "" --jit; do
        # In KiB; sixteen tensors of 72 MB would need more.
        (ulimit -v 1000000 && "$runner" $mode "$engine" "$script") || status=1
    done
done
exit $status
