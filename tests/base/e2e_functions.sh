#!/usr/bin/env bash
# End to end: the real program under Xvfb hosts the duty window for USER (基础信息 › 职务) and the
# settings window for ADMIN (基础信息 › 设置); USER adds a duty by typing it and pressing Enter.
#   tests/base/e2e_functions.sh <program folder> [screenshot folder]
set -euo pipefail
program_dir=$1
shots=${2:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
[ -n "$shots" ] && mkdir -p "$shots"
status=0
fail() { echo "FAIL: $*"; status=1; }

run_role() {
  local role=$1 key=$2 panel=$3
  rm -rf "$work/prog" "$work/instances" "$work"/windows.txt*
  mkdir -p "$work/prog" "$work/instances"
  cp -a "$program_dir/." "$work/prog/"
  sed -i "s/^LastUsers=[^\r]*/LastUsers=$role/" "$work/prog/Varnolt.ini"
  # A final-accounts login: a budget login would first ask for the year's template pack.
  sed -i 's/^LastBudget=.*\r$/LastBudget=1\r/' "$work/prog/Varnolt.ini"
  VARNOLT_AUTOMATION="$work/windows.txt" VARNOLT_INSTANCE_DIR="$work/instances" \
  VARNOLT_NOW="2026-12-18T09:30:00" QT_QPA_PLATFORM=xcb WORK="$work" SHOTS="$shots" \
  ROLE="$role" KEY="$key" PANEL="$panel" env -u VARNOLT_HOME \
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
    xdotool key alt+b; sleep 0.5; xdotool key "$KEY"
    for _ in $(seq 1 150); do grep -qF "panel3=$PANEL" "$WORK/windows.txt.main" 2>/dev/null && break; sleep 0.1; done
    sleep 1
    if [ "$ROLE" = USER ]; then
      # The name edit sits in the group above the list.
      xdotool mousemove 225 103 click 1; sleep 0.3
      xdotool type --delay 100 "Kezhang"; sleep 0.2; xdotool key Return; sleep 1
    fi
    shot "function_$ROLE"
    kill $pid 2>/dev/null || true
    wait $pid 2>/dev/null || true
  '
  grep -qF "panel3=$panel" "$work/windows.txt.main" 2>/dev/null || fail "$role: the panel never showed $panel"
}

run_role USER d "当前功能:职务(职称)"
[ "$(sqlite3 "$work/prog/System_Dazodad.mdb" "select count(*) from Duty where D_Name='Kezhang'")" = "1" ] \
  || fail "USER: the typed duty was not added"
run_role ADMIN s "当前功能:系统设置"
if [ $status -ne 0 ]; then
  echo "--- windows"; cat "$work/windows.txt" "$work/windows.txt.main" 2>/dev/null || true
  echo "--- program output"; cat "$work/out.txt" || true
fi
exit $status
