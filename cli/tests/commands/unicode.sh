# Bar files, directories and outputs named in any script: read, written, and named in messages and JSON
# as they were given.
. "$CASES/common.sh"
mkdir 'données ü'
five_days > 'données ü/日本-ü.csv'
five_days | head -n 3 > 'données ü/Ωmega.csv'
barlines --bars 'données ü/日本-ü.csv' -o 'sortie ü.json' --format json -- 'MYMACLOSE(2)'
cat 'sortie ü.json'
barlines --bars 'données ü' -o 'sortie ü' --chart 'graphiques ü' -- A1
LC_ALL=C ls 'sortie ü' 'graphiques ü'
cat 'sortie ü/Ωmega.csv'
printf 'date,open,high,low,close\n2024-01-02,1,2,0.5,x\n' > 'données ü/ä.csv'
fails 1 barlines --bars 'données ü' -o 'autre ü' -- A1
only 'données ü' 'sortie ü.json' 'sortie ü' 'graphiques ü'
