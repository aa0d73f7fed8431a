# --chart FILE.html writes one page with the data in it; --chart DIR --chart-format html one page per bar
# file or instrument and an index.html that lists them; a bar file or instrument named index, or an
# extension that contradicts --chart-format or is a picture's of another kind, is refused before anything
# is written.
. "$CASES/common.sh"
five_days > bars.csv
barlines --bars bars.csv --chart chart.HTML -o lines.csv -- 'MYMACLOSE(2)' A6
head -c 15 chart.HTML; echo
# The numbers are packed (the browser test reads them back): each series' place and decimals.
grep -o '"candles":[a-z]*\|"steps":{[^}]*}\|"unit":[0-9]*\|"close":{[^}]*}\|"first":[0-9]*,"pane":[0-9]*,"series":{[^}]*}\|"names":\[[^]]*\]\|"deflated":[a-z]*' chart.HTML
mkdir in
five_days > in/a.csv
five_days > 'in/b &<c>.csv'
barlines --bars in -o out --chart pages --chart-format html -- A1
ls pages
grep -o '<tr><td>.*' pages/index.html
five_days > in/index.csv
fails 1 barlines --bars in -o out2 --chart pages2 --chart-format html -- A1
fails 1 barlines --bars bars.csv --chart chart.svg --chart-format html -- A1
fails 1 barlines --bars bars.csv --chart chart.PNG -- A1
fails 1 barlines --bars bars.csv --chart-format html -- A1
cat > many.csv <<'CSV'
ticker,date,open,high,low,close
MSFT,2004-08-20,2,2,2,2
BRK.B,2004-08-19,1,1,1,1
MSFT,2004-08-19,3,3,3,3
CSV
barlines --bars many.csv --by ticker -o split --chart split-pages --chart-format html -- A1
ls split-pages
grep -o '<tr><td>.*' split-pages/index.html
printf 'ticker,date,open,high,low,close\nINDEX,2004-08-19,1,1,1,1\nSPY,2004-08-19,1,1,1,1\n' > clash.csv
fails 1 barlines --bars clash.csv --by ticker -o split2 --chart split-pages2 --chart-format html -- A1
barlines --bars in -o out3 --chart pictures -- A1
ls pictures
only bars.csv chart.HTML clash.csv in lines.csv many.csv out out3 pages pictures split split-pages
