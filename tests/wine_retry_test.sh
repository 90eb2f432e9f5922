#!/bin/sh
# tools/wine-retry against a stand-in test program: a failure that Wine's
# exit crash explains is run again, alone; any other failure is not.
#   wine_retry_test.sh WINE_RETRY
set -u
retry="$1"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fails=0

# The stand-in: run N (counted in a file) prints what the case asks for
# and exits so; its arguments are logged.
cat >"$dir/fake" <<'FAKE'
#!/bin/sh
n=$(($(cat "$DIR/count" 2>/dev/null || echo 0) + 1))
echo "$n" >"$DIR/count"
echo "run $n: $*" >>"$DIR/args"
eval "out=\${OUT_$n:-}; status=\${STATUS_$n:-0}"
printf '%b' "$out"
exit "$status"
FAKE
chmod +x "$dir/fake"

check() {  # NAME WANT_STATUS WANT_RUNS WANT_TEXT(or "") [VAR=VALUE...]
  name="$1" want="$2" runs="$3" text="$4"
  shift 4
  rm -f "$dir/count" "$dir/args"
  env DIR="$dir" "$@" "$retry" "$dir/fake" >"$dir/out" 2>&1
  got=$?
  cat "$dir/args" >>"$dir/out"
  out=$(cat "$dir/out")
  n=$(cat "$dir/count")
  if [ "$got" -ne "$want" ] || [ "$n" -ne "$runs" ] || { [ -n "$text" ] && ! printf '%s' "$out" | grep -qF -- "$text"; }; then
    echo "FAIL $name: status $got (want $want), runs $n (want $runs)"
    sed 's/^/    /' "$dir/out"
    fails=$((fails + 1))
  fi
}

crash='wine-died-on-exit: Lock.TwoRuns\n[  FAILED  ] Lock.TwoRuns (12 ms)\n[  FAILED  ] Lock.TwoRuns\n'
check "pass" 0 1 "" STATUS_1=0
check "exit crash, then passes" 0 2 "--gtest_filter=Lock.TwoRuns" OUT_1="$crash" STATUS_1=1 STATUS_2=0
check "exit crash reported" 0 2 "wine-retry: Wine died on its way out" OUT_1="$crash" STATUS_1=1 STATUS_2=0
check "exit crash three times" 1 3 "" OUT_1="$crash" STATUS_1=1 OUT_2="$crash" STATUS_2=1 OUT_3="$crash" STATUS_3=1
unstarted='wine-failed-to-run: Lock.TwoRuns\n[  FAILED  ] Lock.TwoRuns (12 ms)\n[  FAILED  ] Lock.TwoRuns\n'
check "a program Wine did not start, then passes" 0 2 "failed to start a program" OUT_1="$unstarted" STATUS_1=1 STATUS_2=0
check "a real failure" 1 1 "" OUT_1='[  FAILED  ] Lock.TwoRuns (12 ms)\n' STATUS_1=1
check "a real failure beside a crash" 1 1 "" \
  OUT_1='wine-died-on-exit: Lock.A\n[  FAILED  ] Lock.A (1 ms)\n[  FAILED  ] Lock.B (1 ms)\n' STATUS_1=1
check "died without a test failing" 134 1 "" STATUS_1=134
[ "$fails" -eq 0 ] && echo "wine-retry: all cases pass"
[ "$fails" -eq 0 ]
