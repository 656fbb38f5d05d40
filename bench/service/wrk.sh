#!/bin/bash
# Load on the local service from many clients at once, as the phone's
# worker threads make it: a short, bounded wrk run per path against
# loopback, figures printed. Not a test: nothing here passes or fails.
# First the login beside a trivial cpp-httplib server with the same workers
# (bench_trivial_httplib) in the same run, then every path. The login runs
# alternate between the two servers, ROUNDS times each, and the medians are
# printed: a burst of load from elsewhere on the machine spoils one run of
# one side, not the comparison.
#
#   bench/service/wrk.sh [QV_SERVICE_BINARY [TRIVIAL_SERVER_BINARY]]
#
# Uses the service already listening on 127.0.0.1:8899 (a running stack),
# else starts one of its own on fresh demo data in a temporary folder.
# wrk's connections all come from 127.0.0.1 and stand for many clients: the
# service's limit of requests per client address is lifted for the run
# (through the test control of a test stack, which gets it back at the
# end, or on the command line of a service of its own); the limit of
# connections per address (64) stays, above wrk's 32.
# DURATION (seconds per path, default 5), THREADS (2), CONNECTIONS (32),
# ROUNDS (login runs per server, default 3).
set -u
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BIN=${1:-$ROOT/build/bin/qv-service}
TRIVIAL=${2:-$(dirname "$BIN")/bench_trivial_httplib}
TRIVIAL_PORT=18899
# The account API's most workers (kApiWorkers in service/service.h).
API_WORKERS=256
DURATION=${DURATION:-5}
THREADS=${THREADS:-2}
CONNECTIONS=${CONNECTIONS:-32}
ROUNDS=${ROUNDS:-3}

command -v wrk >/dev/null || { echo "wrk is not installed" >&2; exit 1; }

sign() { printf '%s' "$1!*!mwtqd%@%" | md5sum | cut -d' ' -f1; }

started=""
if ! curl -s -o /dev/null --max-time 2 "http://127.0.0.1:8899/msglist?sc=0"; then
  [ -x "$BIN" ] || { echo "no service running and $BIN not built" >&2; exit 1; }
  TMP=$(mktemp -d)
  "$BIN" seed --db "$TMP/bench.sqlite" >/dev/null || exit 1
  "$BIN" --db "$TMP/bench.sqlite" --ring-fifo "$TMP/none" --requests-per-address 0 >"$TMP/service.log" 2>&1 </dev/null &
  started=$!
  trap 'kill $started 2>/dev/null; wait $started 2>/dev/null; rm -rf "$TMP"' EXIT
  for _ in $(seq 100); do
    curl -s -o /dev/null --max-time 1 "http://127.0.0.1:8899/msglist?sc=0" && break
    sleep 0.1
  done
elif [ "$(curl -s --max-time 2 "http://127.0.0.1:8909/control/address_limits?rate=0")" = OK ]; then
  trap 'curl -s -o /dev/null --max-time 2 "http://127.0.0.1:8909/control/address_limits"' EXIT
else
  echo "(a service without test control: its limit of requests per address may cap the figures)"
fi

S_PHONE=$(sign 13800000001)
S_UID=$(sign 10001)
# The login sends the scrambled password: 123456 becomes 678901.
# One wrk run: requests/s, average, p99 and greatest latency, errors.
run_wrk() {
  local url=$1 out rps avg max p99 errors
  shift
  out=$(wrk -t"$THREADS" -c"$CONNECTIONS" -d"${DURATION}s" --latency "$@" "$url" 2>&1)
  rps=$(awk '/Requests\/sec/ {print $2}' <<<"$out")
  avg=$(awk '$1 == "Latency" {print $2; exit}' <<<"$out")
  max=$(awk '$1 == "Latency" {print $4; exit}' <<<"$out")
  p99=$(awk '$1 == "99%" {print $2}' <<<"$out")
  errors=$(awk '/Non-2xx|Socket errors/ {e = e $0 "; "} END {print (e == "" ? 0 : e)}' <<<"$out")
  echo "$rps $avg $p99 $max $errors"
}

# The run of median requests/s among the lines of run_wrk given, whole.
median_run() {
  printf '%s\n' "$@" | sort -g -k1,1 | awk '{ line[NR] = $0 } END { if (NR) print line[int((NR + 1) / 2)] }'
}

# The requests/s of each run, in the order run.
runs_rps() {
  local run out=""
  for run in "$@"; do out+="${out:+ }${run%% *}"; done
  echo "$out"
}

LOGIN="/reg?phone=13800000001&pwd=678901&agent_id=-1&sign=$S_PHONE&pv=pc&v=1.2"
echo "wrk: ${DURATION}s per path, $THREADS threads, $CONNECTIONS connections, loopback; login: $ROUNDS runs per server, alternating, medians"
if [ -x "$TRIVIAL" ]; then
  "$TRIVIAL" "$TRIVIAL_PORT" "$API_WORKERS" 2>/dev/null &
  trivial=$!
  for _ in $(seq 100); do
    curl -s -o /dev/null --max-time 1 "http://127.0.0.1:$TRIVIAL_PORT/reg" && break
    sleep 0.1
  done
  ours_runs=() base_runs=()
  for _ in $(seq "$ROUNDS"); do
    ours_runs+=("$(run_wrk "http://127.0.0.1:8899$LOGIN")")
    base_runs+=("$(run_wrk "http://127.0.0.1:$TRIVIAL_PORT$LOGIN")")
  done
  read -r ours_rps ours_rest < <(median_run "${ours_runs[@]}")
  read -r base_rps base_rest < <(median_run "${base_runs[@]}")
  kill "$trivial" 2>/dev/null
  wait "$trivial" 2>/dev/null
  printf '%-28s %12s %s\n' "login, qv-service" "$ours_rps" "$ours_rest"
  printf '%-28s %12s %s\n' "login, trivial httplib" "$base_rps" "$base_rest"
  awk -v a="$base_rps" -v b="$ours_rps" 'BEGIN { if (b > 0) printf "trivial / qv-service: %.2fx\n", a / b }'
  printf 'login runs, requests/s (medians above): qv-service %s; trivial httplib %s\n\n' \
    "$(runs_rps "${ours_runs[@]}")" "$(runs_rps "${base_runs[@]}")"
else
  echo "($TRIVIAL is not built: no yardstick)"
fi

declare -a PATHS=(
  "8899 /reg?phone=13800000001&pwd=678901&agent_id=-1&sign=$S_PHONE&pv=pc&v=1.2"
  "8899 /search_balance?sign=$S_UID&uid=10001&pwd=123456"
  "8899 /user_type?phone=13800000001&sign=$S_PHONE"
  "8899 /msglist?sc=52037725&pv=PC&v=1.2"
  "8901 /pcphone/getContacts.php?uid=10001&sign=$S_UID"
  "8906 /smartresult-xml/search.s?type=mobile&q=13800000001"
  "8904 /"
  "8899 /search_balance?sign=$S_UID&uid=10001&pwd=123456 close"
)

printf '%-28s %12s %10s %10s %10s %8s\n' path requests/s "lat avg" "lat p99" "lat max" errors
for entry in "${PATHS[@]}"; do
  read -r port target mode <<<"$entry"
  # "close": a new connection for every request, as the phone's fetcher does.
  header=()
  [ "$mode" = close ] && header=(-H "Connection: close")
  read -r rps avg p99 max errors < <(run_wrk "http://127.0.0.1:$port$target" "${header[@]}")
  name=${target%%\?*}${mode:+ ($mode)}
  printf '%-28s %12s %10s %10s %10s %8s\n' "${name:0:28}" "$rps" "$avg" "$p99" "$max" "$errors"
done
[ -n "$started" ] && grep -v "ready" "$TMP/service.log" | head -5
exit 0
