# --chart draws candles when there is room, the lines over them, and another panel for another scale.
. "$CASES/common.sh"
five_days > bars.csv
barlines --bars bars.csv --chart chart.svg -o lines.csv -- 'MYMACLOSE(2)' A6
head -c 38 chart.svg; echo
grep -c '<rect x="[0-9.]*" y="[0-9.]*" width="[0-9.]*" height="[0-9.]*" fill="#\(26a69a\|ef5350\)"' chart.svg
grep -o '>MYMACLOSE(2)<\|>A6<\|>2024-01-02<' chart.svg | sort -u
grep -c '<clipPath' chart.svg
only bars.csv chart.svg lines.csv
