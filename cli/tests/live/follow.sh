#!/bin/sh
# barlines --follow against another process that appends rows to the bar file (and revises the last one,
# writes rows it must skip, truncates it, replaces it) and against a pipe: after each step the output,
# its repeated rows taken as the newest, is the whole run's on the file as it then is. Each wait polls
# for its rows and is bounded: a row that never comes fails the test after a minute, a bound generous
# enough for a loaded machine, a sanitizer or Wine, which only a failing run ever reaches.
# follow.sh BARLINES SAMPLE
set -eu
barlines=$1 sample=$2
dir=$(mktemp -d)
trap 'kill $follower 2>/dev/null || true; rm -rf "$dir"' EXIT
follower=
fail() { echo "follow: $*" >&2; exit 1; }

# The output with each date's newest row in its first place: what the whole run writes.
newest() { awk -F, '{ if (!($1 in row)) order[++n] = $1; row[$1] = $0 } END { for (i = 1; i <= n; i++) print row[order[i]] }' "$1"; }
# Waits (60 s at most) until FILE has rows of N dates (the header counts as one), or, as `wait_lines total`,
# N lines: rows written again (revisions, and earlier rows that a first valid value changed) count there.
wait_lines() {
  count='!seen[$1]++'
  [ "$1" = total ] && { count=1; shift; }
  deadline=$(($(date +%s) + 60))
  while [ "$(awk -F, "$count" "$1" 2>/dev/null | wc -l)" -lt "$2" ]; do
    [ "$(date +%s)" -le $deadline ] || fail "$1: $(wc -l < "$1") lines, $2 expected"; sleep 0.01
  done
}
# The whole run on truth.csv: the bar file as the whole run takes it (one row per bar, none skipped).
same_as_whole() {
  "$barlines" $lines --bars "$dir/truth.csv" > "$dir/whole.csv" 2>/dev/null
  newest "$dir/out.csv" > "$dir/newest.csv"
  cmp -s "$dir/whole.csv" "$dir/newest.csv" || { diff "$dir/whole.csv" "$dir/newest.csv" | head >&2; fail "$1"; }
}

lines="A1 MYMACLOSE(5) A9(A1,12) A12(A2,20) TT(A1,20) A8(MYMACLOSE(30),3) dif=A9(A1,12)-A9(A1,26)"
# Rows go to the bar file and, as the whole run takes them, to truth.csv.
add() { tee -a "$dir/truth.csv" >> "$dir/bars.csv"; }
head -n 11 "$sample" | add
"$barlines" --follow $lines --bars "$dir/bars.csv" -o "$dir/out.csv" 2> "$dir/messages" &
follower=$!
wait_lines "$dir/out.csv" 11
same_as_whole "the lines so far"

# Rows one at a time, then several at once, past the first valid index of every line.
for row in $(seq 12 20); do
  sed -n "${row}p" "$sample" | add; wait_lines "$dir/out.csv" "$row"
done
sed -n '21,60p' "$sample" | add; wait_lines "$dir/out.csv" 60
same_as_whole "after appended rows"

# The last bar revised (its close changed), twice: a row of its time appended, a repeated row written.
last=$(sed -n '60p' "$sample")
written=$(wc -l < "$dir/out.csv")
for close in 101.25 99.5; do
  echo "$last" | awk -F, -v OFS=, -v c=$close '{ $5 = c; print }' >> "$dir/bars.csv"
  sed -i '$d' "$dir/truth.csv"; tail -n 1 "$dir/bars.csv" >> "$dir/truth.csv"
done
wait_lines total "$dir/out.csv" $((written + 2))
same_as_whole "after revisions of the last bar"

# A malformed row and an older bar: skipped with a message each, the next row taken.
{ echo "2008-13-45,x"; sed -n '30p' "$sample"; } >> "$dir/bars.csv"
sed -n '61p' "$sample" | add
wait_lines "$dir/out.csv" 61
grep -q ':63: no bar in this row' "$dir/messages" || fail "no message for the malformed row: $(cat "$dir/messages")"
grep -q ':64: a bar at .*, before the last one' "$dir/messages" || fail "no message for the older bar: $(cat "$dir/messages")"
same_as_whole "after the skipped rows"

# Truncated: one message, status 1, nothing more written.
head -n 5 "$sample" > "$dir/bars.csv"
status=0; wait $follower || status=$?
follower=
[ $status -eq 1 ] || fail "truncated: status $status"
grep -q 'was truncated: following stops' "$dir/messages" || fail "no message for the truncation"

# Replaced by another file of other rows: the same.
head -n 11 "$sample" > "$dir/bars.csv"
"$barlines" --follow A1 --bars "$dir/bars.csv" > "$dir/out.csv" 2> "$dir/messages" &
follower=$!
wait_lines "$dir/out.csv" 11
{ head -n 1 "$sample"; sed -n '100,140p' "$sample"; } > "$dir/other.csv"; mv "$dir/other.csv" "$dir/bars.csv"
status=0; wait $follower || status=$?
follower=
[ $status -eq 1 ] || fail "replaced: status $status"
grep -q 'was replaced' "$dir/messages" || fail "no message for the replacement: $(cat "$dir/messages")"

# A pipe, NDJSON: rows as they come, the end of the input ends the run with status 0. Each part is
# written once the rows of the one before are out, so that the first read holds the first part alone
# and the revision comes after the row it revises, however slowly the run starts.
mkfifo "$dir/feed"
"$barlines" --follow A1 'A9(A1,3)' --bars - --format ndjson < "$dir/feed" > "$dir/out.ndjson" &
follower=$!
{
  head -n 3 "$sample"; wait_lines total "$dir/out.ndjson" 2
  sed -n '4,8p' "$sample"; wait_lines total "$dir/out.ndjson" 7
  sed -n '8p' "$sample"
} > "$dir/feed"
status=0; wait $follower || status=$?
follower=
[ $status -eq 0 ] || fail "pipe: status $status"
[ "$(wc -l < "$dir/out.ndjson")" -eq 8 ] || fail "pipe: $(cat "$dir/out.ndjson")"
[ "$(grep -c '"update": true' "$dir/out.ndjson")" -eq 1 ] || fail "pipe: the revision is not marked"
head -n 8 "$sample" | "$barlines" A1 'A9(A1,3)' --bars - --format ndjson > "$dir/whole.ndjson"
head -n 7 "$dir/out.ndjson" | cmp -s - "$dir/whole.ndjson" || fail "pipe: rows differ from the whole run"

# SIGTERM (as SIGINT, which a shell's background job ignores) ends it by the signal, every row whole.
head -n 11 "$sample" > "$dir/bars.csv"
"$barlines" --follow A1 'A9(A1,3)' --bars "$dir/bars.csv" -o "$dir/out.csv" 2> "$dir/messages" &
follower=$!
wait_lines "$dir/out.csv" 11
sed -n '12,30p' "$sample" >> "$dir/bars.csv"
wait_lines "$dir/out.csv" 30
kill -TERM $follower
status=0; wait $follower || status=$?
follower=
[ $status -eq 143 ] || fail "SIGTERM: status $status"
[ "$(tail -c 1 "$dir/out.csv" | od -An -c | tr -d ' ')" = '\n' ] || fail "SIGTERM: a row cut short"

# A bar file that is not there is said as the whole run says it, not as a file that went away.
"$barlines" --follow A1 --bars "$dir/none.csv" 2> "$dir/messages" && fail "a missing file followed"
grep -q 'cannot read .*none.csv: No such file or directory' "$dir/messages" || fail "no message for a missing file"

# JSON cannot follow.
"$barlines" --follow A1 --bars - --format json < /dev/null 2> "$dir/messages" && fail "JSON followed"
grep -q 'give --format ndjson' "$dir/messages" || fail "no message for JSON"
echo "follow: every row as the whole run writes it"
