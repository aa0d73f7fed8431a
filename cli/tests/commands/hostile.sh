# Hostile names and fields: messages quote them printably and bounded, JSON and SVG stay valid.
. "$CASES/common.sh"
# A bar file named with a byte that is no UTF-8 and a terminal escape: valid JSON and SVG all the same.
name=$(printf 'bad\377\033[31m.csv')
five_days > "$name"
barlines A1 --bars "$name" --format json -o out.json
/usr/bin/python3 -c 'import json; print(ascii(json.load(open("out.json", encoding="utf-8"))["bars"]))'
barlines A1 --bars "$name" -o out.csv --chart out.svg
/usr/bin/python3 -c 'import xml.dom.minidom; xml.dom.minidom.parse("out.svg"); print("the chart parses")'
# Escapes and a bad byte in a field or a mapped name: escaped in the message (a NUL makes a file no text).
printf 'date,open,high,low,close\n2024-01-02,1,2,0.5,\033]0;owned\007\n' > escape.csv
fails 1 barlines A1 --bars escape.csv
printf 'date,open,high,low,close\n2024-01-02,1,2,0.5,1\000x\377\n' > nul.csv
fails 1 barlines A1 --bars nul.csv
five_days > mapped.csv
fails 1 barlines A1 --bars mapped.csv --map "$(printf 'close=cl\033]0;x\007ose')"
fails 1 barlines "$(printf 'NO\033[2JSUCH')"
# A 120 KB unknown name and a 60 KB header give one bounded line each.
barlines "$(head -c 120000 /dev/zero | tr '\0' x)" 2>&1 | wc -lc
{ printf 'when'; for k in $(seq 5000); do printf ',column%04d' "$k"; done; printf '\n1,2\n'; } > wide.csv
barlines A1 --bars wide.csv 2>&1 | wc -lc
