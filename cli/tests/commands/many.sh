# Many bar files computed at once (-j 4): each output is what that file gives on its own.
. "$CASES/common.sh"
mkdir in
for k in 1 2 3 4 5 6 7 8 9; do five_days | head -n $((k % 5 + 2)) > "in/s$k.csv"; done
barlines --bars in -o out -j 4 -- 'MYMACLOSE(2)' 'A9(A1, 2)'
ls out | tr '\n' ' '; echo
for k in 1 2 3 4 5 6 7 8 9; do
  barlines --bars "in/s$k.csv" -- 'MYMACLOSE(2)' 'A9(A1, 2)' | cmp -s - "out/s$k.csv" || echo "out/s$k.csv differs" >&2
done
cat out/s4.csv
only in out
