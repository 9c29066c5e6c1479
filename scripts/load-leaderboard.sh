#!/usr/bin/env bash
# The leaderboard's load test on a throwaway PostgreSQL cluster (fsync on, as a real one) and a
# throwaway Redis, both on 127.0.0.1 in a folder of their own, stopped whatever happens. The
# cluster's settings are those of a deployment that takes many writes: the page images every
# write after a checkpoint logs are compressed (wal_compression), checkpoints come seldom
# (max_wal_size), and the log's buffers hold a large batch; fsync, full_page_writes and
# synchronous_commit stay on.
# Usage: scripts/load-leaderboard.sh [--folder DIR] [leaderboard_load options...]
#   scripts/load-leaderboard.sh --entries 1000000 --full-listing
#   scripts/load-leaderboard.sh --entries 10000000 --no-redis     (places counted in PostgreSQL)
# --folder keeps the cluster in DIR across runs (then add --keep to skip filling it again).
# Builds build/leaderboard_load and build/battle-leaderboard first (BATTLE_BUILD_TESTS=ON).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
pgbin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
[[ -x "$pgbin/initdb" ]] || { echo "load test: PostgreSQL is not installed (scripts/deps/test-leaderboard.txt)" >&2; exit 1; }
folder="" redis=1 args=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    --folder) folder=$2; shift 2 ;;
    --no-redis) redis=0; shift ;;
    *) args+=("$1"); shift ;;
  esac
done
ninja -C build -j5 leaderboard_load battle-leaderboard > /dev/null

tmp=$(mktemp -d)
data=${folder:-$tmp}/data
mkdir -p "$(dirname "$data")"
as_pg=()
if [[ $(id -u) -eq 0 ]]; then
  chown postgres: "$tmp" "$(dirname "$data")"
  as_pg=(runuser -u postgres --)
fi
[[ -f "$data/postmaster.pid" ]] && { echo "load test: the cluster in ${folder:-$tmp} is in use by another run" >&2; exit 1; }
redis_pid="" started=0
cleanup() {
  [[ -n "$redis_pid" ]] && kill "$redis_pid" 2>/dev/null || true
  [[ $started -eq 1 ]] && "${as_pg[@]}" "$pgbin/pg_ctl" -D "$data" -m fast -w stop > /dev/null 2>&1 || true
  rm -rf "$tmp"
}
trap cleanup EXIT

if [[ ! -f "$data/PG_VERSION" ]]; then
  "${as_pg[@]}" "$pgbin/initdb" -D "$data" -U postgres -A trust -E UTF8 --no-locale > "$tmp/initdb.log" 2>&1 \
    || { cat "$tmp/initdb.log" >&2; exit 1; }
fi
for _ in $(seq 20); do
  port=$((54000 + RANDOM % 900))
  if "${as_pg[@]}" "$pgbin/pg_ctl" -D "$data" -l "$tmp/pg.log" -w -o "-c listen_addresses=127.0.0.1 -p $port -k $tmp \
      -c max_connections=400 -c shared_buffers=1GB -c max_wal_size=16GB -c checkpoint_timeout=30min \
      -c wal_compression=lz4 -c wal_buffers=64MB" start > /dev/null; then
    started=1
    break
  fi
  port=""
done
[[ -n "$port" ]] || { cat "$tmp/pg.log" >&2; exit 1; }
psql -h 127.0.0.1 -p "$port" -U postgres -q -tc "SELECT 1 FROM pg_database WHERE datname = 'game'" | grep -q 1 \
  || psql -h 127.0.0.1 -p "$port" -U postgres -q -c 'CREATE DATABASE game'
uri="postgresql://postgres@127.0.0.1:$port/game"

if [[ $redis -eq 1 ]]; then
  for _ in $(seq 20); do
    rport=$((20000 + RANDOM % 20000))
    redis-server --bind 127.0.0.1 --port "$rport" --save '' --appendonly no --dir "$tmp" > "$tmp/redis.log" 2>&1 &
    redis_pid=$!
    for _ in $(seq 50); do
      redis-cli -h 127.0.0.1 -p "$rport" ping 2>/dev/null | grep -q PONG && break 2
      kill -0 "$redis_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill "$redis_pid" 2>/dev/null || true
    redis_pid=""
  done
  [[ -n "$redis_pid" ]] || { cat "$tmp/redis.log" >&2; exit 1; }
  args+=(--redis "127.0.0.1:$rport")
fi
build/leaderboard_load --postgres "$uri" --server build/battle-leaderboard "${args[@]}"
