# Windows destinations: NUL is written straight through; a read-only file, and a file that another
# program holds open without sharing it, are errors that leave it and every other output as they were;
# a name that differs from a bar file's only in case is that bar file, --by's source included; a link stays a link, and a file
# of several hard links is replaced under the given name with a note; no temporary file stays behind.
. "$CASES/../commands/common.sh"
five_days > bars.csv
# Wine takes NUL for /dev/null unless the prefix names another device. As root, where a rename could
# replace the machine's own, the fixture gives it a device node of the build's, checked again below.
if [ -L "$WINE_NUL" ]; then nul=$(readlink "$WINE_NUL"); else nul=/dev/null; fi
if [ "$(id -u)" -ne 0 ] || [ "$nul" != /dev/null ]; then
  barlines --bars bars.csv -o NUL -- A1
  barlines --bars bars.csv -o lines.csv --chart nul -- A1
  [ -c "$nul" ] || echo "NUL ($nul) is no longer a device" >&2
else
  echo "no device node of the build's for NUL: not written as root" >&2
fi
echo old > read-only.csv
chmod a-w read-only.csv  # which Wine shows as the read-only attribute
fails 1 barlines --bars bars.csv -o read-only.csv -- A1
echo old > held.csv
echo old > other.csv
hold_file held.csv held.marker &
# Held once its marker is there; a holder that never starts fails the case after a minute, not never.
deadline=$(($(date +%s) + 60))
while [ ! -e held.marker ]; do
  [ "$(date +%s)" -le $deadline ] || { echo "held.csv was never held" >&2; break; }
  sleep 0.05
done
fails 1 barlines --bars bars.csv -o held.csv -- A1
fails 1 barlines --bars bars.csv -o other.csv --chart held.csv -- A1
cat read-only.csv held.csv other.csv
rm held.marker
wait
barlines --bars bars.csv -o held.csv -- A1
head -n 2 held.csv
fails 1 barlines --bars bars.csv -o BARS.CSV -- A1
# --by over the file it splits, named in other case: the ticker AAA's output would be aaa.csv itself.
mkdir split
printf 'date,ticker,open,high,low,close\n2024-01-02,AAA,1,2,0.5,1.5\n2024-01-02,BBB,1,2,0.5,1.5\n' > split/aaa.csv
fails 1 barlines --bars split/aaa.csv --by ticker -o split -- A1
ls split
echo old > target.csv
ln -s target.csv link.csv
barlines --bars bars.csv -o link.csv -- A1
[ -L link.csv ] || echo "link.csv is no longer a link" >&2
head -n 2 target.csv
echo old > hard.csv
ln hard.csv other-name.csv
barlines --bars bars.csv -o hard.csv -- A1
head -n 1 hard.csv other-name.csv
only bars.csv split lines.csv read-only.csv held.csv other.csv target.csv link.csv hard.csv other-name.csv
