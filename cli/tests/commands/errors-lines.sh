# Each bad line: one clear error naming the argument at fault, status 1, and no output file.
. "$CASES/common.sh"
five_days > bars.csv
for line in 'FOO(3)' 'A9(12, A1)' 'A9(A1)' 'A10(A1, 3)' 'MYMACLOSE(A1)' 'A9(A1, 1x)' 'A9(A1, 12' \
    'A9(MYMACLOSE_CALC_PREV(5), 3)' 'A9(A1, 0.5)' 'A12(A2, -1)' 'MYMACLOSE(4294967296)' 'A11(A1, 2147483647)' \
    'MYMAVAR(A9(A1, -3), 3)' '1x=A1' 'date=A1' 'A1=MYMACLOSE(2)' 'ma=FOO(3)'; do
  fails 1 barlines --bars bars.csv -o out.csv --chart out.svg -- 'A1' "$line"
done
fails 1 barlines --bars bars.csv -o out.csv -- 'A1' 'MYMACLOSE_CALC_PREV(5)'
fails 1 barlines -o out.csv 'MYMACLOSE_CALC_PREV(5)'
only bars.csv
