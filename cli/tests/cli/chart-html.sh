# --chart FILE.html writes one page with the data in it; --chart DIR --chart-format html one page per bar
# file and an index.html that lists them; a bar file named index, or an extension that contradicts
# --chart-format, is refused before anything is written.
. "$CASES/common.sh"
five_days > bars.csv
barlines --bars bars.csv --chart chart.HTML -o lines.csv -- 'MYMACLOSE(2)' A6
head -c 15 chart.HTML; echo
grep -o '"candles":[a-z]*\|"steps":\[[^]]*\]\|"unit":[0-9]*\|"close":{"values":\[[^]]*\]\|"first":[0-9]*,"pane":[0-9]*,"series":{"values":\[[^]]*\]\|"names":\[[^]]*\]' chart.HTML
mkdir in
five_days > in/a.csv
five_days > 'in/b &<c>.csv'
barlines --bars in -o out --chart pages --chart-format html -- A1
ls pages
grep -o '<tr><td>.*' pages/index.html
five_days > in/index.csv
fails 1 barlines --bars in -o out2 --chart pages2 --chart-format html -- A1
fails 1 barlines --bars bars.csv --chart chart.svg --chart-format html -- A1
fails 1 barlines --bars bars.csv --chart-format html -- A1
barlines --bars in -o out3 --chart pictures -- A1
ls pictures
only bars.csv chart.HTML in lines.csv out out3 pages pictures
