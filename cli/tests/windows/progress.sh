# On a console the many-files mode draws its progress bar on standard error, and blanks it at the end.
# A program started on a terminal gets a console under Wine, so the case gives it one (script, a pty);
# what the console shows comes back as terminal text, read here without its cursor movements.
. "$CASES/../commands/common.sh"
mkdir in
for k in 1 2 3 4 5 6 7 8 9 10 11 12; do five_days > "in/s$k.csv"; done
script -qec "barlines --bars in -o out -j 4 -- A1" typescript >/dev/null
shown=$(sed -e 's/\x1b\[[0-9;?]*[A-Za-z]//g' typescript | tr '\r' '\n' | grep -v '^Script' | grep .)
echo "$shown" | tr -d ' ' | grep -q '^barlines:\[[#.]\{30\}\][0-9]*/12barfiles$' ||
  echo "no progress bar on the console: $shown" >&2
case $(echo "$shown" | tail -n 1) in *[!\ ]*) echo "the bar stays after the run: $shown" >&2 ;; esac
rm typescript
ls out | wc -l
only in out
