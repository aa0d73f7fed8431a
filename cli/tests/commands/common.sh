# Helpers of the command-line cases; a broken expectation prints to standard error, which the case's
# stderr.exact does not hold.

# fails STATUS COMMAND...: COMMAND must exit with STATUS.
fails() {
  local expected=$1 status
  shift
  "$@"
  status=$?
  [ "$status" -eq "$expected" ] || echo "exit status $status, expected $expected: $*" >&2
}

# only FILE...: the working directory holds exactly these entries (hidden ones included), so no output
# and no temporary file was left behind.
only() {
  local want got
  want=$(printf '%s\n' "$@" | sort)
  got=$(ls -A | sort)
  [ "$want" = "$got" ] || echo "left behind: $(echo $got), expected: $(echo $want)" >&2
}

# A small bar file: five days, oldest first.
five_days() {
  cat <<'CSV'
Date,Open,High,Low,Close,Volume
2024-01-02,10,12,9.5,11,1000
2024-01-03,11,11.5,10,10.25,1500
2024-01-04,10.25,13,10,12.5,2500
2024-01-05,12.5,12.75,11,11.75,1200
2024-01-08,11.75,14,11.5,13.75,3000
CSV
}
