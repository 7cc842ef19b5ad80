#!/bin/bash
# Assembles the embedded kernel module with the CUDA toolkit's ptxas, which
# checks every instruction against the module's declared target. ptxas
# refuses -arch=sm_50 in recent toolkits, so sm_75 is the check and sm_50 is
# tried as well where it is accepted. Every entry must need no stack frame
# and be a global function of the result. Exit 77 (skipped) without ptxas.
set -u
module=$1

candidates() {
    command -v ptxas
    if [ -n "${CUDA_PATH:-}" ]; then echo "$CUDA_PATH/bin/ptxas"; fi
    echo /usr/local/cuda/bin/ptxas
    for dir in /usr/local/cuda-*/bin; do echo "$dir/ptxas"; done
}
ptxas=""
while read -r candidate; do
    if [ -n "$candidate" ] && [ -x "$candidate" ]; then ptxas=$candidate; break; fi
done < <(candidates)
if [ -z "$ptxas" ]; then
    echo "no ptxas on PATH, under CUDA_PATH or /usr/local/cuda*: skipped"
    exit 77
fi

work=$(mktemp -d -t zevo_ptx.XXXXXX)
trap 'rm -rf "$work"' EXIT
entries=$(grep -oE '^\.visible \.entry [A-Za-z0-9_]+' "$module" | awk '{print $3}')
if [ -z "$entries" ]; then
    echo "no entries in $module"
    exit 1
fi
status=0
for arch in sm_75 sm_50; do
    if ! "$ptxas" -arch=$arch -v "$module" -o "$work/$arch.cubin" > "$work/$arch.log" 2>&1; then
        if [ $arch = sm_50 ] && grep -q "not defined for option" "$work/$arch.log"; then
            echo "$ptxas does not accept -arch=sm_50"
            continue
        fi
        echo "ptxas -arch=$arch failed:"
        cat "$work/$arch.log"
        exit 1
    fi
    readelf -sW "$work/$arch.cubin" | awk '$4 == "FUNC" && $5 == "GLOBAL" {print $NF}' > "$work/$arch.functions"
    for entry in $entries; do
        frame=$(awk -v e="$entry" 'found {print; exit} $0 ~ ("Function properties for " e "$") {found = 1}' \
            "$work/$arch.log")
        case "$frame" in
            *"0 bytes stack frame"*) ;;
            *) echo "$arch: $entry: expected 0 bytes stack frame, got: $frame"; status=1 ;;
        esac
        if ! grep -qx "$entry" "$work/$arch.functions"; then
            echo "$arch: $entry is not a FUNC GLOBAL symbol"
            status=1
        fi
    done
    echo "$arch: $(echo "$entries" | wc -l) entries assembled with $ptxas"
done
exit $status
