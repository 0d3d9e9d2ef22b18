#!/usr/bin/env bash
# Conversion throughput on a generated index of 1,000,000 records (about
# 106 MB), against baselines measured in the same run: `cat` copying the
# input (the floor), an awk script doing the same conversion, and the same
# run redirected against in a terminal (tmux). Medians of RUNS runs.
#
#   RUNS=5 bash bench/conversion.sh [records]   (builds the release preset first)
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

runs=${RUNS:-5}
# `timed NAME command...`: one run, its wall seconds and peak KiB appended
# to NAME.times. Every run writes new files: truncating the last run's large
# outputs costs the kernel more than writing them, and would measure that.
cat > "$work/timed.sh" <<'EOS'
name=$1; shift
rm -f CAT.TXT LIGHT.IDX COPY.IDX CAT.AWK LIGHT.AWK
start=$(date +%s%N)
/usr/bin/time -f '%M' -o "$name.kb" "$@"
end=$(date +%s%N)
echo "$(( (end - start) / 1000 )) $(cat "$name.kb")" >> "$name.times"
EOS
# `median NAME`: median seconds, min-max spread and the largest peak KiB.
median() {
  sort -n "$work/$1.times" | awk '{ t[NR] = $1 / 1e6; if ($2 > kb) kb = $2 }
    END { printf "%.3f %.3f %.3f %d\n", t[int((NR + 1) / 2)], t[1], t[NR], kb }'
}
timed() { (cd "$work" && bash timed.sh "$@" >/dev/null 2>&1); }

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

# The same run in a terminal that answers the cursor query (tmux, 80x25),
# against the run redirected; the runs alternate, so drift hits both.
socket="norvel-bench-$$"
tmux -L "$socket" new-session -d -x 80 -y 25 -c "$work"
trap 'tmux -L "$socket" kill-server 2>/dev/null; rm -rf "$work"' EXIT
in_terminal() {
  local before after
  count() { if [ -f "$work/terminal.times" ]; then wc -l < "$work/terminal.times"; else echo 0; fi; }
  before=$(count)
  tmux -L "$socket" send-keys "clear; bash timed.sh terminal ./norvel; clear" Enter
  for _ in $(seq 1 600); do
    after=$(count)
    [ "$after" -gt "$before" ] && return 0
    sleep 0.1
  done
  echo "the run in the terminal did not end" >&2
  exit 1
}

for i in $(seq 0 "$runs"); do
  # Round 0 warms the caches and is not counted.
  if [ "$i" = 1 ]; then rm -f "$work"/*.times; fi
  timed copy sh -c 'cat SIMIBM.IDX > COPY.IDX'
  timed norvel ./norvel
  in_terminal
  timed redirected ./norvel
done
lines=$(wc -l < "$work/LIGHT.IDX")
for i in $(seq 1 $(( (runs + 1) / 2 ))); do timed awk awk -f convert.awk SIMIBM.IDX; done

# Linear cost: a tenth of the input should take about a tenth of the time.
head -n $((records / 10)) "$work/SIMIBM.IDX" > "$work/TENTH.IDX"
mv "$work/SIMIBM.IDX" "$work/FULL.IDX" && mv "$work/TENTH.IDX" "$work/SIMIBM.IDX"
for i in $(seq 1 "$runs"); do timed tenth ./norvel; done
read -r prog_s prog_lo prog_hi prog_kb < <(median norvel)
read -r cat_s cat_lo cat_hi _ < <(median copy)
read -r awk_s awk_lo awk_hi _ < <(median awk)
read -r term_s term_lo term_hi term_kb < <(median terminal)
read -r red_s red_lo red_hi _ < <(median redirected)
read -r tenth_s _ _ _ < <(median tenth)
awk -v r="$records" -v b="$bytes" -v l="$lines" -v n="$runs" \
    -v p="$prog_s" -v plo="$prog_lo" -v phi="$prog_hi" -v kb="$prog_kb" -v tkb="$term_kb" \
    -v c="$cat_s" -v clo="$cat_lo" -v chi="$cat_hi" -v a="$awk_s" -v alo="$awk_lo" -v ahi="$awk_hi" \
    -v te="$term_s" -v tlo="$term_lo" -v thi="$term_hi" -v re="$red_s" -v rlo="$red_lo" -v rhi="$red_hi" \
    -v t="$tenth_s" 'BEGIN {
  if (p <= 0) p = 0.001; if (c <= 0) c = 0.001; if (re <= 0) re = 0.001; if (t <= 0) t = 0.001
  if (tkb > kb) kb = tkb
  printf "records            %d (%.1f MB), index lines written %d; medians of %d runs (min-max)\n", r, b / 1e6, l - 4, n
  printf "norvel             %.3f s (%.3f-%.3f)  %.0f records/s  %.1f MB/s\n", p, plo, phi, r / p, b / 1e6 / p
  printf "cat (floor)        %.3f s (%.3f-%.3f)\n", c, clo, chi
  printf "awk (alternative)  %.3f s (%.3f-%.3f)\n", a, alo, ahi
  printf "in a terminal      %.3f s (%.3f-%.3f), redirected %.3f s (%.3f-%.3f)\n", te, tlo, thi, re, rlo, rhi
  printf "norvel / cat       %.2f x the time   (target: at most 3)\n", p / c
  printf "awk / norvel       %.1f x the speed  (target: at least 25)\n", a / p
  printf "peak memory        %.2f MiB          (target: below 4)\n", kb / 1024
  printf "terminal / redir.  %.2f x the time   (target: at most 1.15)\n", te / re
  printf "all / a tenth      %.1f x the time   (linear: about 10)\n", p / t
}'
