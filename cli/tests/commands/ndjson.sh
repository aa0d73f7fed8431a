# --format ndjson, one object per bar, as pandas.read_json(lines=True) and jq read it: float columns stay
# float, NaN and values before a line's first valid index are null, infinities read as infinite.
. "$CASES/common.sh"
printf 'date,open,high,low,close\n2024-01-02,1,2,0.5,1.5\n2024-01-03,1,2,0.5,inf\n2024-01-04,1,2,0.5,nan\n2024-01-05,1,2,0.5,-inf\n' > bars.csv
barlines --bars bars.csv -o out.ndjson --format ndjson -- A1 'ma2=MYMACLOSE(2)'
cat out.ndjson
/usr/bin/python3 -c '
import pandas
frame = pandas.read_json("out.ndjson", lines=True)
print(dict(frame.dtypes.astype(str)))
print(frame["A1"].tolist(), frame["ma2"].tolist())
'
jq -c '[.date, .A1, .ma2]' out.ndjson
