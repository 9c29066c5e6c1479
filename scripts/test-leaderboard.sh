#!/usr/bin/env bash
# Leaderboard server test: starts a throwaway PostgreSQL 15 cluster and a throwaway Redis on
# 127.0.0.1 in a temporary folder, runs the server's tests and the cups panel's against every
# store (SQLite, PostgreSQL, PostgreSQL with Redis), checks that two build/battle-leaderboard
# processes share one database, runs the leaderboard benchmark and a short load test (servers
# killed under load included), and stops everything whatever happens.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
pgbin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
[[ -x "$pgbin/initdb" ]] || { echo "leaderboard test: PostgreSQL is not installed (scripts/deps/test-leaderboard.txt)" >&2; exit 1; }

tmp=$(mktemp -d)
as_pg=()
if [[ $(id -u) -eq 0 ]]; then  # initdb refuses to run as root
  chown postgres: "$tmp"
  as_pg=(runuser -u postgres --)
fi
servers=()
redis_pid=""
cleanup() {
  for pid in "${servers[@]}"; do kill "$pid" 2>/dev/null || true; done
  [[ -n "$redis_pid" ]] && kill "$redis_pid" 2>/dev/null || true
  "${as_pg[@]}" "$pgbin/pg_ctl" -D "$tmp/data" -m fast -w stop > /dev/null 2>&1 || true
  rm -rf "$tmp"
}
trap cleanup EXIT

"${as_pg[@]}" "$pgbin/initdb" -D "$tmp/data" -U postgres -A trust -E UTF8 --no-locale --no-sync > "$tmp/initdb.log" 2>&1 \
  || { cat "$tmp/initdb.log" >&2; exit 1; }
# A free port: another cluster on this machine may hold the one tried first.
port=""
for _ in $(seq 20); do
  try=$((54000 + RANDOM % 900))
  if "${as_pg[@]}" "$pgbin/pg_ctl" -D "$tmp/data" -l "$tmp/log" -w \
      -o "-c listen_addresses=127.0.0.1 -p $try -k $tmp -c fsync=off" start > /dev/null; then
    port=$try
    break
  fi
done
[[ -n "$port" ]] || { cat "$tmp/log" >&2; exit 1; }
psql -h 127.0.0.1 -p "$port" -U postgres -q -c 'CREATE DATABASE game'
export BATTLE_TEST_POSTGRES="host=127.0.0.1 port=$port user=postgres dbname=game"
export BATTLE_EXE="$root/build/battle"

# Redis on a free loopback port, keeping nothing on disk (its set is made again from the record).
start_redis() {  # folder
  for _ in $(seq 20); do
    local p=$((20000 + RANDOM % 20000))
    redis-server --bind 127.0.0.1 --port "$p" --save '' --appendonly no --dir "$1" > "$1/redis.log" 2>&1 &
    local pid=$!
    for _ in $(seq 50); do
      if redis-cli -h 127.0.0.1 -p "$p" ping 2>/dev/null | grep -q PONG; then redis_pid=$pid; redis_port=$p; return 0; fi
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill "$pid" 2>/dev/null || true
  done
  cat "$1/redis.log" >&2; echo "leaderboard test: Redis did not start" >&2; exit 1
}
mkdir -p "$tmp/redis"
start_redis "$tmp/redis"
export BATTLE_TEST_REDIS="127.0.0.1:$redis_port"

# The server's tests and the panel's, every store (without the variables the PostgreSQL and
# Redis cases are skipped).
build/battle_tests --gtest_filter='Stores/LeaderboardServer.*:Stores/PanelOnEveryStore.*' --gtest_brief=1

# Two server processes over one database: what one stores the other lists.
start_server() {  # port file
  build/battle-leaderboard --listen 127.0.0.1:0 --postgres "postgresql://postgres@127.0.0.1:$port/game" \
    --redis "127.0.0.1:$redis_port" > "$1" 2>&1 &
  servers+=($!)
  for _ in $(seq 100); do grep -q '^listening on' "$1" && return 0; sleep 0.1; done
  cat "$1" >&2; echo "leaderboard test: the server did not start" >&2; exit 1
}
start_server "$tmp/a.out"
start_server "$tmp/b.out"
a=$(sed -n 's/^listening on //p' "$tmp/a.out")
b=$(sed -n 's/^listening on //p' "$tmp/b.out")
guid=3f2504e0-4f89-41d3-9a0c-0305e82c3301
curl -sf -X PUT -H 'X-Leaderboard-Secret: 0123456789abcdef0123456789abcdef' \
  --data "{\"username\":\"Shared\",\"score\":42,\"guid\":\"$guid\",\"platform\":\"Google\"}" "http://$a/users/$guid.json" > /dev/null
curl -sf "http://$b/users.json?orderBy=%22score%22" | grep -q "\"$guid\":{\"username\":\"Shared\",\"score\":42" \
  || { echo "leaderboard test: the second server does not see the first one's entry" >&2; exit 1; }
code=$(curl -s -o /dev/null -w '%{http_code}' -X PUT -H 'X-Leaderboard-Secret: another-installations-secret' \
  --data "{\"username\":\"Thief\",\"score\":1,\"guid\":\"$guid\",\"platform\":\"Google\"}" "http://$b/users/$guid.json")
[[ "$code" == 403 ]] || { echo "leaderboard test: a foreign secret got $code, not 403" >&2; exit 1; }
curl -sf "http://$b/users/ranking.json?player=$guid" | grep -q '"player":{"position":1,"username":"Shared","score":42' \
  || { echo "leaderboard test: the second server does not rank the first one's entry" >&2; exit 1; }
for pid in "${servers[@]}"; do kill "$pid"; wait "$pid" 2>/dev/null || true; done
servers=()

# A short load test: mixed traffic on two servers over PostgreSQL and Redis, servers killed
# and restarted under load, then every answered write checked in the record and the ranking.
build/leaderboard_load --postgres "postgresql://postgres@127.0.0.1:$port/game" --redis "127.0.0.1:$redis_port" \
  --server build/battle-leaderboard --entries 20000 --seconds 2 --clients 16 --kills 2 --quiet

# Writes and full listings per second with 10,000 entries, SQLite and PostgreSQL.
build/battle_bench --benchmark_filter='Leaderboard' --benchmark_min_time=0.2
echo "leaderboard test passed"
