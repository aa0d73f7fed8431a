# HTML charts from barlines.exe: the page carries the chart library embedded at build time, and a
# directory of pages is named after, and links to, bar files named in any script. (The shared HTML case
# does not run here: one of its file names holds < and >, which no Windows name can.)
. "$CASES/../commands/common.sh"
mkdir 'in ü'
five_days > 'in ü/a.csv'
five_days > 'in ü/日本 & c.csv'
barlines --bars 'in ü/a.csv' --chart 'chart ü.html' -o lines.csv -- A1
head -c 15 'chart ü.html'; echo
[ "$(wc -c < 'chart ü.html')" -gt 100000 ] || echo "the page holds no chart library" >&2
barlines --bars 'in ü' -o out --chart pages --chart-format html -- A1
LC_ALL=C ls pages
grep -o '<tr><td>.*' pages/index.html
only 'in ü' 'chart ü.html' lines.csv out pages
