# A run killed (TerminateProcess, SIGKILL under Wine) while it writes leaves no temporary file and no
# partial output: its temporary files are deleted with their handles until the commit. One that a power
# loss left behind, its process gone, is removed by the next run into that directory.
. "$CASES/../commands/common.sh"
mkdir in
awk 'BEGIN { print "date,open,high,low,close,volume";
             for (i = 0; i < 30000; i++)
               printf "%04d%02d%02d,1,%d.5,0.25,%d.25,100\n", 1900 + int(i / 336), int(i / 28) % 12 + 1, i % 28 + 1, i + 1, i }' \
  > in/a.csv
for k in 1 2 3 4 5 6 7 8 9 10 11 12; do cp in/a.csv "in/s$k.csv"; done
rm in/a.csv
barlines --bars in -o whole -j 4 -- A1 'MYMACLOSE(20)'
# Three runs killed while they write; a run that a busy machine let end before the kill is run again.
killed=0
for attempt in $(seq 1 20); do
  [ $killed -lt 3 ] || break
  barlines --bars in -o out -j 4 -- A1 'MYMACLOSE(20)' &
  run=$!
  # Killed once its first temporary file is there, while it writes.
  while kill -0 "$run" 2>/dev/null && ! ls -A out 2>/dev/null | grep -q '\.barlines-'; do sleep 0.01; done
  kill -KILL "$run" 2>/dev/null && killed=$((killed + 1))
  wait "$run" 2>/dev/null
  # Wine closes a killed process's handles a moment later (a minute at most on a loaded machine).
  deadline=$(($(date +%s) + 60))
  while left=$(ls -A out 2>/dev/null | grep -c '\.barlines-'); [ "$left" -ne 0 ] && [ "$(date +%s)" -le $deadline ]; do
    sleep 0.1
  done
  [ "$left" -eq 0 ] || echo "attempt $attempt: $left temporary files left" >&2
  for file in out/*.csv; do
    [ -e "$file" ] || continue
    cmp -s "$file" "whole/${file#out/}" || echo "attempt $attempt: $file is partial" >&2
  done
done
[ $killed -eq 3 ] || echo "$killed runs killed while they wrote, of $attempt" >&2
echo old > out/s1.csv
: > out/.s1.csv.barlines-999999-0123456789abcdef.tmp
barlines --bars in/s1.csv -o out/s1.csv -- A1
echo "$(ls -A out | grep -c '\.barlines-') temporary files"
