#!/usr/bin/env bash
# The standard-tool peer of a repair: openssl hashes every file of the game folder in two
# processes side by side (one per half of the list).
#   peer_repair.sh <manifest> <game dir>
set -euo pipefail
manifest=$(realpath "$1") game=$2
cd "$game"
jq -r '.files[].p' "$manifest" > /tmp/peer-repair.$$
awk 'NR % 2 == 0' /tmp/peer-repair.$$ | tr '\n' '\0' | xargs -0 openssl dgst -sha256 -r > /tmp/peer-repair.$$.0 &
awk 'NR % 2 == 1' /tmp/peer-repair.$$ | tr '\n' '\0' | xargs -0 openssl dgst -sha256 -r > /tmp/peer-repair.$$.1 &
wait
cat /tmp/peer-repair.$$.0 /tmp/peer-repair.$$.1 | wc -l > /dev/null
rm -f /tmp/peer-repair.$$*
