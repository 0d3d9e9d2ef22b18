#!/usr/bin/env bash
# Conversion throughput on a generated index of 1,000,000 records (about
# 95 MB), against two baselines measured in the same run: `cat` copying
# the input (the floor) and an awk script doing the same conversion.
#
#   bash bench/conversion.sh [records]     (builds the release preset first)
set -euo pipefail
cd "$(dirname "$0")/.."
records=${1:-1000000}

cmake --workflow --preset release >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp build/release/norvel "$work/norvel"

# Records in the archive's shape, descriptions of varying length.
awk -v n="$records" 'BEGIN {
  srand(1991)
  for (i = 1; i <= n; i++) {
    d = ""; len = int(rand() * 60) + 10
    while (length(d) < len) d = d "word, text "
    printf "\"VOL1:\",\"<MSDOS.DIR%02d>\",\"FILE%06d.ZIP\",\"1\",%d,\"B\",%d,\"%s\"\r\n",
           i % 50, i, int(rand() * 900000), 880101 + i % 40000, substr(d, 1, len)
  }
}' > "$work/SIMIBM.IDX"
bytes=$(stat -c %s "$work/SIMIBM.IDX")

# The program's settings, stored the way the dialog stores them.
cat > "$work/configure.sh" <<'EOS'
text="SIMIBM.IDX Y CAT.TXT Y LIGHT.IDX KEEP 100"
{ printf '\012PCkS SMODF'; printf "\\$(printf %03o ${#text})"; printf '%s' "$text"
  head -c $((137 - ${#text})) /dev/zero; printf '\032'; } >> norvel
EOS
(cd "$work" && bash configure.sh)

seconds() { # command... -> best wall seconds of three runs, and peak KiB
  local best="" kb=0 start end
  for _ in 1 2 3; do
    # Every run writes new files: truncating the last run's large outputs
    # costs the kernel more than writing them, and would measure that.
    rm -f CAT.TXT LIGHT.IDX COPY.IDX CAT.AWK LIGHT.AWK
    start=$(date +%s.%N)
    /usr/bin/time -f '%M' -o "$work/time" "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    kb=$(cat "$work/time")
    best=$(awk -v a="$start" -v b="$end" -v best="$best" 'BEGIN {
      t = b - a; if (best == "" || t < best) best = t; printf "%.3f", best }')
  done
  echo "$best $kb"
}

# The floor: copying the input into a file, as the program writes its outputs.
read -r cat_s cat_kb < <(cd "$work" && seconds sh -c 'cat SIMIBM.IDX > COPY.IDX')
read -r prog_s prog_kb < <(cd "$work" && seconds ./norvel)
lines=$(wc -l < "$work/LIGHT.IDX")
cat > "$work/convert.awk" <<'EOA'
# The same conversion as an awk script, roughly what a user might write.
{
  sub(/\r$/, "")
  line = $0
  p = index(line, ">"); rest = substr(line, p + 4)
  q = index(rest, "\""); name = q ? substr(rest, 1, q - 1) : rest
  c = 0; s = line
  while ((k = index(s, ",\"")) > 0) { c += k; s = substr(s, k + 1) }
  desc = c ? substr(line, c + 2, length(line) - c - 2) : " "
  printf "%-13.13s%s\r\n", name, desc > "CAT.AWK"
  blanked = line; gsub(/,/, " ", blanked); split(blanked, w, " ")
  dir = w[2]; gsub(/^"+|"+$/, "", dir)
  details = sprintf("%7s %-7.7s%s", substr(w[5], length(w[5]) - 6), w[7], desc)
  r = 80 - (length(details) + 16); t = int(r / 8) + 2; if (r % 8 == 0) t--; if (t < 0) t = 1
  tabs = ""; for (i = 0; i < t; i++) tabs = tabs "\t"
  printf "%s%s%s%s%s\r\n", tolower(name), length(name) < 8 ? "\t\t" : "\t", details, tabs, dir > "LIGHT.AWK"
}
EOA
read -r awk_s awk_kb < <(cd "$work" && seconds awk -f convert.awk SIMIBM.IDX)

# Linear cost: a tenth of the input should take about a tenth of the time.
head -n $((records / 10)) "$work/SIMIBM.IDX" > "$work/TENTH.IDX"
mv "$work/SIMIBM.IDX" "$work/FULL.IDX" && mv "$work/TENTH.IDX" "$work/SIMIBM.IDX"
read -r tenth_s _ < <(cd "$work" && seconds ./norvel)
awk -v r="$records" -v b="$bytes" -v p="$prog_s" -v c="$cat_s" -v a="$awk_s" -v kb="$prog_kb" -v l="$lines" -v t="$tenth_s" 'BEGIN {
  if (p <= 0) p = 0.001; if (c <= 0) c = 0.001
  printf "records            %d (%.1f MB), index lines written %d\n", r, b / 1e6, l - 4
  printf "norvel             %.3f s  %.0f records/s  %.1f MB/s  peak %d KiB\n", p, r / p, b / 1e6 / p, kb
  printf "cat (floor)        %.3f s\n", c
  printf "awk (alternative)  %.3f s\n", a
  printf "norvel / cat       %.1f x the time   (target: within 6)\n", p / c
  printf "awk / norvel       %.1f x the speed  (target: at least 20)\n", a / p
  if (t <= 0) t = 0.001
  printf "all / a tenth      %.1f x the time   (linear: about 10)\n", p / t
}'
