# One bar file on many threads gives the bytes of one thread: its lines computed level by level, each
# level's lines at once, in every format; where two lines fail, at different levels, the error is the
# one the first failing line gives in order.
. "$CASES/common.sh"
lines=('MYMACLOSE(5)' 'A9(MYMACLOSE(5), 3)' 'TT(A9(A1, 12), 20)' '_d = A1 - MYMACLOSE(20)' 'A9(_d, 9) * 2' 'A12(A2, 20)'
       'A13(A3, 0)' 'MYMAVAR(A6, 20)' 'A10(A9(_d, 9), 11, 4)')
for format in csv json ndjson; do
  barlines -j 1 --format "$format" "${lines[@]}" > one
  barlines -j 8 --format "$format" "${lines[@]}" > many
  cmp -s one many || echo "-j 8 differs from -j 1 in $format" >&2
done
fails 1 barlines -j 1 'A9(A12(A2, 5), 0.5)' 'MYMACLOSE(0)' 2> one
fails 1 barlines -j 8 'A9(A12(A2, 5), 0.5)' 'MYMACLOSE(0)' 2> many
cmp -s one many || echo "-j 8 fails otherwise than -j 1" >&2
cat many
