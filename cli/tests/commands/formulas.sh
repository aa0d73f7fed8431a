# Formulas: operators and named lines on the command line, formula files (several, before the lines),
# intermediates left out, every output format, charts with a condition line, many files and --by; and
# errors that name FILE:LINE:COLUMN with nothing written.
. "$CASES/common.sh"
five_days > bars.csv
barlines --bars bars.csv -- 'A1 - A4' 'range = A2 - A3' '_mid = (A2 + A3) / 2' 'above = A1 > _mid' \
  'if(above, range, -range)' 'max(-0, A1 - 11) * 2' 'not A6 >= 1500 or A1 == 13.75'
cat > trend.formulas <<'F'
# A fast and a slow average of close, and where the fast one is above.
fast = MYMACLOSE(2)
_slow = A9(A1, 3)   # the exponential one
up = fast > _slow
F
printf 'spread = fast - A1\r\n' > more.formulas
barlines --bars bars.csv --formulas trend.formulas --formulas more.formulas -- 'twice = spread * 2'
barlines --bars bars.csv --formulas trend.formulas -o out.json --format json
cat out.json
barlines --bars bars.csv --formulas trend.formulas --format ndjson | head -n 2
barlines --bars bars.csv --formulas trend.formulas --chart trend.svg -o trend.csv
# The condition has a panel of its own below the prices: two clipped panels.
grep -c '<clipPath id="panel' trend.svg
barlines --bars bars.csv --formulas trend.formulas --chart trend.html -o trend.csv
# There too: fast on the prices' pane, up on one of its own.
grep -o '"first":[0-9]*,"pane":[0-9]*' trend.html
mkdir in
five_days > in/first.csv
five_days | head -n 4 > in/second.csv
barlines --bars in --formulas trend.formulas -o many
cat many/second.csv
{ echo 'ticker,date,close'; echo 'X,2024-01-02,1'; echo 'X,2024-01-03,3'; echo 'Y,2024-01-02,10'; echo 'Y,2024-01-03,5'; } > by.csv
barlines --bars by.csv --by ticker -o split -- 'move = A1 - A11(A1, 1)' 'rising = move > 0'
cat split/X.csv split/Y.csv
rm -r many split out.json trend.csv trend.svg trend.html
# Errors: the place, the formula and what is wrong; nothing written.
printf 'a = A1\n\nb = A9(a, 3\n' > bad1.formulas
printf '# nothing here\n\n' > bad2.formulas
printf 'a = A1\nb = c * 2\n' > bad3.formulas
printf 'a = b\nb = a\n' > bad4.formulas
printf 'a = A1\nslow = a + A9(a, 0.5)\n' > bad5.formulas
for file in bad1.formulas bad2.formulas bad3.formulas bad4.formulas bad5.formulas missing.formulas; do
  fails 1 barlines --bars bars.csv --formulas "$file" -o out.csv
done
fails 1 barlines --bars bars.csv --formulas trend.formulas -o out.csv -- 'fast = A1'
fails 1 barlines --bars bars.csv --formulas trend.formulas -o out.csv -- 'x = slow * 2'
fails 1 barlines --bars bars.csv -o out.csv -- '_a = A1' '_b = _a * 2'
fails 1 barlines --bars bars.csv -o out.csv -- 'x = y' 'y = x'
fails 1 barlines --bars bars.csv -o out.csv -- 'A1 * A9(A1, 0.5)'
only bars.csv trend.formulas more.formulas in by.csv bad1.formulas bad2.formulas bad3.formulas bad4.formulas bad5.formulas
