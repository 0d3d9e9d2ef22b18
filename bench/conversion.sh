#!/usr/bin/env bash
# How fast the conversion is where users run it, each figure against a
# baseline measured in the same rounds: A, then B, the ratio of that pair,
# and the median of the ratios with their minimum and maximum. Pairs keep a
# drift of the machine's speed out of the ratios; absolute times are only
# for orientation.
#
#   bash bench/conversion.sh            (builds the release preset first; a few minutes)
#   ROUNDS=3 bash bench/conversion.sh   (fewer pairs, rougher figures)
#
# The regime, printed with the figures: warm cache (every input is read
# once before, and one pair of each kind is run first and not counted),
# fresh outputs (deleted before every run, outside the timing), the folder
# on the repository's file system and a folder on tmpfs, one after the
# other. Needs bash, tmux, GNU coreutils and a C++ compiler; mawk is taken
# where it is installed (apt-get install mawk), otherwise the system's awk.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
rounds=${ROUNDS:-7}

cmake --workflow --preset release >/dev/null
work=$repo/build/conversion-bench
shm=/dev/shm/norvel-bench-$$
socket=norvel-bench-$$
cleanup() {
  # tmux leaves its socket file behind when the server is killed.
  local socket_path
  socket_path=$(tmux -L "$socket" display-message -p '#{socket_path}' 2>/dev/null || true)
  tmux -L "$socket" kill-server 2>/dev/null || true
  if [ -n "$socket_path" ]; then rm -f "$socket_path"; fi
  rm -rf "$work" "$shm"
}
trap cleanup EXIT
rm -rf "$work" && mkdir -p "$work"
timer=$work/timed_run
"${CXX:-c++}" -O2 -o "$timer" bench/timed_run.cc

awk_bin=$(command -v mawk || command -v awk)
awk_name=$("$awk_bin" -W version 2>/dev/null | head -n 1 || true)
[ -n "$awk_name" ] || awk_name=$awk_bin

# ---------------------------------------------------------------------------
# Inputs and programs.

# Records in the archive's shape, descriptions of varying length.
make_records() {
  "$awk_bin" -v n="$1" 'BEGIN {
    srand(1991)
    for (i = 1; i <= n; i++) {
      d = ""; len = int(rand() * 60) + 10
      while (length(d) < len) d = d "word, text "
      printf "\"VOL1:\",\"<MSDOS.DIR%02d>\",\"FILE%06d.ZIP\",\"1\",%d,\"B\",%d,\"%s\"\r\n",
             i % 50, i, int(rand() * 900000), 880101 + i % 40000, substr(d, 1, len)
    }
  }'
}

# `configured NAME DISPOSITION DOEDELDELAY`: a copy of the program whose
# settings block (appended the way the dialog writes it) reads SIMIBM.IDX
# and makes CAT.TXT and LIGHT.IDX.
configured() {
  local text="SIMIBM.IDX Y CAT.TXT Y LIGHT.IDX $2 $3"
  cp "$repo/build/release/norvel" "$1"
  { printf '\012PCkS SMODF'; printf "\\$(printf %03o ${#text})"; printf '%s' "$text"
    head -c $((137 - ${#text})) /dev/zero; printf '\032'; } >> "$1"
}

# The conversion as an awk script, roughly what a user would write.
cat > "$work/convert.awk" <<'EOA'
{
  sub(/\r$/, "")
  line = $0
  p = index(line, ">"); rest = substr(line, p + 4)
  q = index(rest, "\""); name = q ? substr(rest, 1, q - 1) : rest
  c = 0; s = line
  while ((k = index(s, ",\"")) > 0) { c += k; s = substr(s, k + 1) }
  desc = c ? substr(line, c + 2, length(line) - c - 2) : " "
  printf "%-13.13s%s\r\n", name, desc > "CAT.TXT"
  blanked = line; gsub(/,/, " ", blanked); split(blanked, w, " ")
  dir = w[2]; gsub(/^"+|"+$/, "", dir)
  details = sprintf("%7s %-7.7s%s", substr(w[5], length(w[5]) - 6), w[7], desc)
  r = 80 - (length(details) + 16); t = int(r / 8) + 2; if (r % 8 == 0) t--; if (t < 0) t = 1
  tabs = ""; for (i = 0; i < t; i++) tabs = tabs "\t"
  printf "%s%s%s%s%s\r\n", tolower(name), length(name) < 8 ? "\t\t" : "\t", details, tabs, dir > "LIGHT.IDX"
}
EOA

make_records 1000000 > "$work/R1M.IDX"
head -n 100000 "$work/R1M.IDX" > "$work/R100K.IDX"
head -n 20000 "$work/R1M.IDX" > "$work/R20K.IDX"
head -n 1 "$work/R1M.IDX" > "$work/R1.IDX"
: > "$work/R0.IDX"
for d in 1 10 100 255; do configured "$work/norvel_d$d" KEEP "$d"; done
configured "$work/norvel_copy" COPY 100
configured "$work/norvel_delete" DELETE 100

# ---------------------------------------------------------------------------
# Timing. `run INPUT OUTPUT COMMAND...` in the current folder: the outputs
# of the last run deleted, INPUT linked as SIMIBM.IDX (COPY replaces that
# name, never the records), then one timed run; prints "seconds KiB".
run() {
  local input=$1 output=$2 seconds kib code
  shift 2
  rm -f CAT.TXT LIGHT.IDX SIMIBM.IDX
  ln "$input" SIMIBM.IDX
  read -r seconds kib code < <("$timer" -o "$output" -- "$@")
  [ "$code" = 0 ] || { echo "$* ended with status $code" >&2; exit 1; }
  echo "$seconds $kib"
  case $1 in ./norvel*) echo "$kib" >> "$work/peaks" ;; esac
}

# `pairs FILE A B`: rounds + 1 pairs of the shell commands A and B, the
# first not counted; each line of FILE is "A-seconds B-seconds".
pairs() {
  local file=$1 a b
  : > "$file"
  for i in $(seq 0 "$rounds"); do
    read -r a _ < <(eval "$2")
    read -r b _ < <(eval "$3")
    [ "$i" = 0 ] || echo "$a $b" >> "$file"
  done
}

# `stats FILE [EXPR]`: "median min max" of EXPR over the lines of FILE
# (default: the ratio of the first column to the second).
stats() {
  "$awk_bin" "{ print ${2:-\$1 / \$2} }" "$1" | sort -g | "$awk_bin" '{ v[NR] = $1 }
    END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
          printf "%.3f %.3f %.3f\n", m, v[1], v[NR] }'
}

# `row LABEL FILE EXPR UNIT GOAL TEST`: one printed figure, median (min-max),
# its goal, and whether the median meets it (TEST on the median m). Every
# goal is on a ratio of times, which is above zero; a median at or below
# zero (an extra time smaller than the noise) meets no goal and is said so.
row() {
  local m lo hi met
  read -r m lo hi < <(stats "$2" "$3")
  met=""
  [ -z "${6:-}" ] || met=$("$awk_bin" -v m="$m" "BEGIN {
    print m <= 0 ? \"no figure (not above zero: noise)\" : ($6) ? \"met\" : \"NOT met\" }")
  if [ -n "${5:-}" ]; then
    printf '  %-46s %8s%-2s (%s-%s)   goal %-9s %s\n' "$1" "$m" "$4" "$lo" "$hi" "$5" "$met"
  else
    printf '  %-46s %8s%-2s (%s-%s)\n' "$1" "$m" "$4" "$lo" "$hi"
  fi
}

# ---------------------------------------------------------------------------
# The figures of one folder: `measure FOLDER LABEL CAT-GOAL`.
measure() {
  local dir=$1 at
  mkdir -p "$dir" && cd "$dir"
  cp "$work"/R*.IDX "$work"/norvel_d100 "$work"/norvel_copy "$work"/norvel_delete .
  cat R*.IDX > /dev/null
  at=$(df -T . 2>/dev/null | "$awk_bin" 'NR == 2 { print $2 }')
  [ -n "$at" ] || at=$(stat -f -c %T .)
  echo
  echo "$2: $dir ($at)"

  pairs p20k "run R20K.IDX /dev/null ./norvel_d100" "run R20K.IDX COPY.IDX cat R20K.IDX"
  row "20,000 records / cat in > new" p20k "" x "<= 2.0x" "m <= 2.0"
  pairs p1m "run R1M.IDX /dev/null ./norvel_d100" "run R1M.IDX COPY.IDX cat R1M.IDX"
  row "1,000,000 records / cat in > new" p1m "" x "<= ${3}x" "m <= $3"
  row "  (norvel alone, seconds)" p1m '$1' s
  row "  (cat alone, seconds)" p1m '$2' s

  # A second run over the outputs the first has just made: the kernel
  # empties the old files before the new bytes go in.
  : > pover
  local fresh over
  for i in $(seq 0 "$rounds"); do
    read -r fresh _ < <(run R1M.IDX /dev/null ./norvel_d100)
    read -r over _ _ < <("$timer" -o /dev/null -- ./norvel_d100)
    [ "$i" = 0 ] || echo "$over $fresh" >> pover
  done
  row "over existing outputs / fresh outputs" pover "" x

  # The fixed cost of a run, and what it does to "a tenth of the input
  # takes a tenth of the time": T = F + N * c, so T(N) / T(N / 10) is 10
  # only where F is nothing against N * c.
  pairs pstart "run R0.IDX /dev/null ./norvel_d100" "run R1.IDX /dev/null ./norvel_d100"
  row "start-up, empty index" pstart '$1 * 1000' ms
  row "start-up, one-record index" pstart '$2 * 1000' ms
  pairs ptenth "run R1M.IDX /dev/null ./norvel_d100" "run R100K.IDX /dev/null ./norvel_d100"
  row "1,000,000 / 100,000 records (a tenth)" ptenth "" x
  local f t1m
  read -r f _ _ < <(stats pstart '$2')
  read -r t1m _ _ < <(stats ptenth '$1')
  "$awk_bin" -v f="$f" -v t="$t1m" 'BEGIN {
    printf "  %-46s %8.2fx  (fixed %.1f ms against %.0f ms: the work alone would give 10)\n",
           "  expected from the start-up", t / (f + (t - f) / 10), f * 1000, t * 1000 }'

  # COPY makes both outputs durable and then copies the lightened index
  # over the input; the floor for its extra time is one synced copy of
  # both outputs' bytes, as for DELETE below.
  : > pcopy
  local keep copy dd
  for i in $(seq 0 "$rounds"); do
    read -r keep _ < <(run R1M.IDX /dev/null ./norvel_d100)
    cat CAT.TXT LIGHT.IDX > OUTPUTS.COPY
    read -r dd _ < <("$timer" -o /dev/null -- dd if=OUTPUTS.COPY of=DD.OUT bs=1M conv=fsync 2>/dev/null)
    rm -f DD.OUT OUTPUTS.COPY
    read -r copy _ < <(run R1M.IDX /dev/null ./norvel_copy)
    [ "$i" = 0 ] || echo "$keep $copy $dd" >> pcopy
  done
  row "COPY - KEEP / dd conv=fsync of the outputs" pcopy '($2 - $1) / $3' x "<= 1.5x" "m <= 1.5"
  row "  (COPY - KEEP, seconds)" pcopy '$2 - $1' s
  row "  (dd conv=fsync, seconds)" pcopy '$3' s

  # DELETE makes both outputs and their folder durable before the input
  # goes; the floor for that is one synced copy of the same bytes.
  : > pdelete
  local delete
  for i in $(seq 0 "$rounds"); do
    read -r keep _ < <(run R1M.IDX /dev/null ./norvel_d100)
    cat CAT.TXT LIGHT.IDX > OUTPUTS.COPY
    read -r dd _ < <("$timer" -o /dev/null -- dd if=OUTPUTS.COPY of=DD.OUT bs=1M conv=fsync 2>/dev/null)
    rm -f DD.OUT OUTPUTS.COPY
    read -r delete _ < <(run R1M.IDX /dev/null ./norvel_delete)
    [ "$i" = 0 ] || echo "$keep $delete $dd" >> pdelete
  done
  row "DELETE - KEEP / dd conv=fsync of the outputs" pdelete '($2 - $1) / $3' x "<= 1.5x" "m <= 1.5"
  row "  (DELETE - KEEP, seconds)" pdelete '$2 - $1' s
  row "  (dd conv=fsync, seconds)" pdelete '$3' s
  rm -f CAT.TXT LIGHT.IDX SIMIBM.IDX
  cd "$repo"
}

# The terminal figures: the same run in tmux (80x25) and redirected, pair
# by pair.
terminal() {
  local dir=$work/terminal d term red
  mkdir -p "$dir" && cd "$dir"
  cp "$work"/R1M.IDX "$work"/norvel_d* .
  tmux -L "$socket" new-session -d -x 80 -y 25 -c "$dir" "bash --norc --noprofile"
  echo
  echo "in a terminal (tmux 80x25) against redirected, 1,000,000 records, $dir"
  for d in 1 10 255; do
    : > "pterm$d"
    for i in $(seq 0 "$rounds"); do
      rm -f CAT.TXT LIGHT.IDX SIMIBM.IDX term.result && ln R1M.IDX SIMIBM.IDX
      tmux -L "$socket" send-keys "clear; '$timer' -r term.result -- ./norvel_d$d; clear" Enter
      for _ in $(seq 1 6000); do [ -s term.result ] && break; sleep 0.02; done
      [ -s term.result ] || { echo "the run in the terminal did not end" >&2; exit 1; }
      read -r term kib _ < term.result
      echo "$kib" >> "$work/peaks"
      read -r red _ < <(run R1M.IDX /dev/null "./norvel_d$d")
      [ "$i" = 0 ] || echo "$term $red" >> "pterm$d"
    done
    row "terminal / redirected, DoedelDelay $d" "pterm$d" "" x "<= 1.10x" "m <= 1.10"
  done
  cd "$repo"
}

# awk doing the same conversion, pair by pair with the program.
alternative() {
  local dir=$work/awk
  mkdir -p "$dir" && cd "$dir"
  cp "$work"/R1M.IDX "$work"/norvel_d100 "$work"/convert.awk .
  echo
  echo "the same conversion in awk: $awk_name ($awk_bin)"
  local saved=$rounds
  rounds=$(( rounds < 3 ? rounds : 3 ))
  pairs pawk "run R1M.IDX /dev/null '$awk_bin' -f convert.awk SIMIBM.IDX" \
        "run R1M.IDX /dev/null ./norvel_d100"
  rounds=$saved
  row "awk / norvel, 1,000,000 records" pawk "" x ">= 25x" "m >= 25"
  cd "$repo"
}

# ---------------------------------------------------------------------------
echo "norvel $(git -C "$repo" describe --always --dirty 2>/dev/null || echo '?'), $(uname -sr)," \
     "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')"
echo "regime: warm cache, fresh outputs (deleted before each run), $rounds counted pairs"
echo "  per figure after one uncounted pair; each figure: median (min-max) of the ratios"
: > "$work/peaks"
measure "$work/disk" "working folder" 3.0
if [ -d /dev/shm ] && [ "$(stat -f -c %T /dev/shm)" = tmpfs ] && [ -w /dev/shm ]; then
  measure "$shm" "tmpfs" 2.5
else
  echo; echo "tmpfs: /dev/shm is no writable tmpfs here; not measured"
fi
terminal
alternative
echo
echo "peak memory over every run of the program above"
peak=$(sort -n "$work/peaks" | tail -n 1)
"$awk_bin" -v k="$peak" 'BEGIN {
  printf "  %-46s %8.2f MiB            goal %-10s %s\n", "largest peak (resident)", k / 1024,
         "< 4 MiB", k / 1024 < 4 ? "met" : "NOT met" }'
