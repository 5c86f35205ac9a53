#!/usr/bin/env bash
# The standard-tool pipeline that does an install's work: curl fetches the objects (two
# --parallel processes side by side, one per half of the list), gzip unpacks the packed ones,
# openssl hashes every file and the digests are checked against the manifest, then the
# verified tree is moved into place.
#   peer_install.sh <manifest> <CDN base URL> <game dir>
set -euo pipefail
manifest=$(realpath "$1") base=$2 game=$3
stage=$game.stage
rm -rf "$stage" "$game"; mkdir -p "$stage"
# One line per file: digest, packing, path, object key.
jq -r '.files[] | [(.h | ascii_downcase), (.z // ""), .p, .o] | @tsv' "$manifest" > "$stage.list"
half() {  # half <0|1>
  awk -F'\t' -v h="$1" 'NR % 2 == h' "$stage.list" > "$stage.list$1"
  awk -F'\t' -v b="$base" -v s="$stage" '{
      out = s "/" $3; if ($2 == "gz") out = out ".gz"
      printf "url = \"%s%s\"\noutput = \"%s\"\n", b, $4, out }' "$stage.list$1" > "$stage.curl$1"
  curl -s --no-progress-meter -f --parallel --parallel-max 16 --create-dirs -K "$stage.curl$1"
  awk -F'\t' -v s="$stage" '$2 == "gz" {print s "/" $3 ".gz"}' "$stage.list$1" | tr '\n' '\0' | xargs -0 -r gzip -d
  awk -F'\t' -v s="$stage" '{print s "/" $3}' "$stage.list$1" | tr '\n' '\0' | xargs -0 -r openssl dgst -sha256 -r \
    | sed 's/ \*/ /' > "$stage.sums$1"
}
half 0 & p0=$!
half 1 & p1=$!
wait $p0; wait $p1
# Every file's digest against the manifest.
bad=$(cat "$stage.sums0" "$stage.sums1" | awk -v s="$stage/" '{sub(s, "", $2); print $1 "\t" $2}' | sort -k2 \
  | join -t $'\t' -1 2 -2 3 -o 1.1,2.1 - <(sort -t $'\t' -k3 "$stage.list") | awk -F'\t' '$1 != $2' | wc -l)
count=$(cat "$stage.sums0" "$stage.sums1" | wc -l)
[ "$bad" = 0 ] && [ "$count" = "$(wc -l < "$stage.list")" ] || { echo "peer: $bad digests wrong, $count files" >&2; exit 1; }
mv "$stage" "$game"
rm -f "$stage".list* "$stage".curl* "$stage".sums*
