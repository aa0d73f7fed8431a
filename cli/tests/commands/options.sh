# Bad options: one clear line and a non-zero status.
. "$CASES/common.sh"
fails 1 barlines --format xml
fails 1 barlines --no-such-option
fails 1 barlines --jobs 0
fails 1 barlines --map close
fails 1 barlines --map price=open
fails 1 barlines --bars A1
barlines --help | head -n 1
only
