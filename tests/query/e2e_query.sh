#!/usr/bin/env bash
# End to end: the real program under Xvfb. USER logs in (final accounts) and opens 数据查询 from the
# 报表管理 menu: the status bar names it, no message box appears on the way and the program keeps
# running.
#   tests/query/e2e_query.sh <program folder> [screenshot folder]
set -euo pipefail
program_dir=$1
shots=${2:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/prog" "$work/instances"
cp -a "$program_dir/." "$work/prog/"
sed -i "s/^LastUsers=[^\r]*/LastUsers=USER/" "$work/prog/Varnolt.ini"
sed -i 's/^LastBudget=.*\r$/LastBudget=1\r/' "$work/prog/Varnolt.ini"
[ -n "$shots" ] && mkdir -p "$shots"
export VARNOLT_AUTOMATION="$work/windows.txt" VARNOLT_INSTANCE_DIR="$work/instances"
export VARNOLT_NOW="2026-12-18T09:30:00" QT_QPA_PLATFORM=xcb
unset VARNOLT_HOME
export WORK="$work" SHOTS="$shots"

xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  set -u
  now() { sed -n "/^\[now\]/,/^\[seen\]/p" "$WORK/windows.txt" 2>/dev/null; }
  shot() { [ -n "$SHOTS" ] && import -window root "$SHOTS/$1.png" || true; }
  "$WORK/prog/Varnolt" >"$WORK/out.txt" 2>&1 &
  pid=$!
  for _ in $(seq 1 300); do now | grep -qx "用户登录" && break; sleep 0.1; done
  sleep 0.5
  wid=$(xdotool search --name "^用户登录\$" | head -n1)
  xdotool windowfocus --sync "$wid" 2>/dev/null || true
  for _ in 1 2 3; do xdotool key Return; sleep 0.3; done
  for _ in $(seq 1 300); do [ -f "$WORK/windows.txt.main" ] && ! now | grep -qx "用户登录" && break; sleep 0.1; done
  sleep 1
  main=$(xdotool search --name "^Varnolt\$" | head -1)
  xdotool windowfocus --sync "$main" 2>/dev/null || true
  xdotool key alt+m; sleep 0.5; xdotool key q
  for _ in $(seq 1 100); do grep -qxF "panel3=当前功能:数据查询" "$WORK/windows.txt.main" 2>/dev/null && break; sleep 0.1; done
  grep -xF "panel3=当前功能:数据查询" "$WORK/windows.txt.main" >"$WORK/opened" 2>/dev/null || true
  sleep 1
  shot query_window
  kill -0 $pid && echo RUNNING >"$WORK/alive"
  kill $pid 2>/dev/null || true
  wait $pid 2>/dev/null || true
'
status=0
fail() { echo "FAIL: $*"; status=1; }
[ -f "$work/alive" ] || fail "the program ended"
[ -s "$work/opened" ] || fail "the query window did not open"
if grep -q $'\t' "$work/windows.txt" 2>/dev/null; then fail "a message box appeared"; fi
if [ $status -ne 0 ]; then
  echo "--- windows"; cat "$work/windows.txt" 2>/dev/null || true
  echo "--- program output"; cat "$work/out.txt" || true
fi
exit $status
