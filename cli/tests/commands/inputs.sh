# Where bars come from: standard input, gzip files (alone and in a directory), one file of many
# instruments split by --by; and the inputs refused in one line with nothing written.
. "$CASES/common.sh"
five_days | barlines A1 --bars -
five_days | gzip > five.csv.gz
barlines A6 --bars five.csv.gz
mkdir zipped && cp five.csv.gz zipped/ && five_days > zipped/plain.csv && barlines A1 --bars zipped -o lines
ls lines
cat > many.csv <<'CSV'
ticker,date,open,high,low,close
MSFT,2004-08-20,2,2,2,2
BRK.B,2004-08-19,1,1,1,1
MSFT,2004-08-19,3,3,3,3
BRK.B,2004-08-20,4,4,4,4
CSV
barlines A1 --bars many.csv --by ticker -o split
ls split
cat split/BRK.B.csv
barlines --version
rm -r lines split zipped five.csv.gz

head -c 40 <(five_days | gzip) > cut.csv.gz
head -c 300 /dev/zero | gzip > zeros.csv.gz
printf 'PK\003\004\024\000\000\000' > book.csv
printf 'ticker,date,open,high,low,close\n../up,2004-08-19,1,1,1,1\n' > unsafe.csv
printf 'ticker,date,open,high,low,close\nabc,2004-08-19,1,1,1,1\nABC,2004-08-19,1,1,1,1\n' > cased.csv
# An archive that inflates to 100 MB of zeros, and one whose second line never ends: refused from their
# first bytes, as endless standard input is.
head -c 100000000 /dev/zero | gzip > bomb.csv.gz
{ echo date,open,high,low,close; head -c 200000 /dev/zero | tr '\0' x; } | gzip > endless.csv.gz
for file in cut.csv.gz zeros.csv.gz book.csv bomb.csv.gz endless.csv.gz; do
  fails 1 barlines A1 --bars "$file" -o out.csv
done
fails 1 timeout 120 barlines A1 --bars - -o out.csv < /dev/zero
for file in unsafe.csv cased.csv; do
  fails 1 barlines A1 --bars "$file" --by ticker -o out
done
fails 1 barlines A1 --bars many.csv book.csv --by ticker -o out
only cut.csv.gz zeros.csv.gz book.csv bomb.csv.gz endless.csv.gz unsafe.csv cased.csv many.csv
