# A library that cannot be loaded, or that lacks an export: one clear error, status 1, no output file.
. "$CASES/common.sh"
five_days > bars.csv
fails 1 barlines --lib missing.so --bars bars.csv -o out.csv -- A1
fails 1 barlines --lib "$STUB_LIBRARY" --bars bars.csv -o out.csv -- 'A9(A1, 3)' 2>&1 | sed "s|$STUB_LIBRARY|STUB|g" >&2
only bars.csv
