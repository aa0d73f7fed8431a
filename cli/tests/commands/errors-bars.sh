# Each bad bar file: one clear error naming the file, line and column, status 1, and no output file.
. "$CASES/common.sh"
header='date,open,high,low,close'
: > empty.csv
echo "$header" > header-only.csv
printf 'date,open,high,low\n2024-01-02,1,2,0.5\n' > no-close.csv
printf '%s\n2024-01-02,1,2,0.5,1\n2024-01-03,1,2,0.5,n/a\n' "$header" > not-a-number.csv
printf '%s\n2024-01-02,1,2,0.5,1\n2024-13-03,1,2,0.5,1\n' "$header" > bad-date.csv
printf '%s\n2024-01-02,1,2,0.5,1\n2024-01-02,1,2,0.5,1\n' "$header" > twice.csv
printf 'date;open;high;low;close\n2024-01-02;1;2;0,5\n' > short-row.csv
printf '%s\n2024-01-02,1,"2,0.5,1\n' "$header" > open-quote.csv
for file in empty.csv header-only.csv no-close.csv not-a-number.csv bad-date.csv twice.csv short-row.csv \
    open-quote.csv missing.csv; do
  fails 1 barlines --bars "$file" -o out.csv --chart out.svg -- A1
done
# A file without an open column reads, and a line that reads the open is refused.
printf 'time,close,Volume\n2024-01-02,1.5,100\n' > close-only.csv
fails 1 barlines --bars close-only.csv -o out.csv -- A1 A4
mkdir nothing
fails 1 barlines --bars nothing -o out.csv -- A1
only empty.csv header-only.csv no-close.csv not-a-number.csv bad-date.csv twice.csv short-row.csv open-quote.csv close-only.csv nothing
