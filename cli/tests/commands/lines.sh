# Lines on a small file: empty before the first valid index, nesting, the seed of the smoothers, JSON,
# -o, a newest-first file reversed with a note, a missing amount column read as NaN, and lines named
# NAME=LINE.
. "$CASES/common.sh"
five_days > bars.csv
barlines --bars bars.csv -- 'MYMACLOSE(2)' 'A9(A1, 3)' 'A9(MYMACLOSE(2), 2)' 'A11(A1, 2)' 'A12(A2, 0)' 'TT(A1, 20)' A5 A22
barlines --bars bars.csv -o out.json --format json -- 'MYMAVAR(A1, 4)' 'A7(A6, 3)'
cat out.json
barlines --bars bars.csv -- 'ma2=MYMACLOSE(2)' 'smooth = A9(A1, 3)' A1 A1
{ head -n 1 bars.csv; tail -n +2 bars.csv | tac; } > newest.csv
barlines --bars newest.csv -- 'MYMACLOSE(2)'
only bars.csv newest.csv out.json
