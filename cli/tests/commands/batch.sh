# Several bar files, or a directory: one output per file in the -o directory, all or nothing.
. "$CASES/common.sh"
mkdir in
five_days > in/first.csv
five_days | sed 's/,/;/g' > in/second.txt
five_days | head -n 3 > in/third.csv
echo 'not bars' > in/notes.md
barlines --bars in -o out --chart charts -- 'MYMACLOSE(2)'
ls out charts
cat out/third.csv
barlines --bars in/first.csv in/third.csv -o json --format json -j 2 -- A1
ls json
# One bad file: every error is reported and nothing is written.
printf 'date,close\n2024-01-02,x\n' > in/bad.csv
fails 1 barlines --bars in -o out2 -- A1
fails 1 barlines --bars in -o deep/er/out2 -- A1
fails 1 barlines --bars in/first.csv in/third.csv -- A1
mkdir other
five_days > other/first.csv
fails 1 barlines --bars in/first.csv other/first.csv -o out3 -- A1
fails 1 barlines --bars in/first.csv in/third.csv -o in -- A1
fails 1 barlines --bars in/first.csv -o in/first.csv -- A1
only in out charts json other
# One bar file and an existing directory: the directory gets NAME.csv.
barlines --bars in/first.csv -o out -- 'MYMACLOSE(2)' A1
head -n 2 out/first.csv
