#!/usr/bin/env bash
# End to end: the real program under Xvfb. USER logs in (final accounts), opens 预算单位 from the
# menu, adds the department 104 by typing its code into the department list, then a unit under it
# with the keyboard (Enter to the kind list, the first kind, Tab, the first province), and the system
# database holds both afterwards.
#   tests/base/e2e_unit.sh <program folder> [screenshot folder]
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
  # Waits for a message box (a visible-window line "提示信息<tab>text"), then for it to go away
  # after Enter, so a slow machine never types into the wrong window.
  okbox() {
    for _ in $(seq 1 150); do now | grep -q "^提示信息	" && break; sleep 0.1; done
    sleep 0.3; xdotool key Return
    for _ in $(seq 1 150); do now | grep -q "^提示信息	" || break; sleep 0.1; done
    sleep 0.3
  }
  waitpanel() {
    for _ in $(seq 1 150); do grep -qF "panel3=$1" "$WORK/windows.txt.main" 2>/dev/null && return 0; sleep 0.1; done
  }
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
  xdotool key alt+b; sleep 0.5; xdotool key u
  waitpanel "当前功能:预算单位"; sleep 1
  shot unit_window
  xdotool mousemove 26 37 click 1; sleep 0.5            # 增加 under the root
  xdotool mousemove 700 113 click 1; sleep 0.3           # the department list
  xdotool type --delay 120 "104"; sleep 0.5
  shot adding_department
  xdotool mousemove 149 37 click 1                        # 保存
  okbox
  xdotool mousemove 80 84 click 1; sleep 0.5             # the new department
  xdotool mousemove 26 37 click 1; sleep 0.5             # 增加 under it
  xdotool mousemove 1100 170 click 1; xdotool type --delay 100 "001"; sleep 0.2
  xdotool mousemove 700 202 click 1; xdotool type --delay 100 "Xingzheng"; sleep 0.3
  xdotool key Return; sleep 0.2; xdotool key Down; sleep 0.2; xdotool key Tab; sleep 0.2; xdotool key Down; sleep 0.3
  shot adding_unit
  xdotool mousemove 149 37 click 1
  okbox
  shot saved
  kill $pid 2>/dev/null || true
  wait $pid 2>/dev/null || true
'
status=0
fail() { echo "FAIL: $*"; status=1; }
q() { sqlite3 "$work/prog/System_Dazodad.mdb" "$1"; }
[ "$(q "select Name||'|'||IsDept||'|'||ParenCode from Unit where CurYear=2027 and UnitCode='104'")" = "教育部|1|104" ] \
  || fail "the department 104 was not stored"
[ "$(q "select Benelux||'|'||UnitTypeCode||'|'||ProCode||'|'||IsAtBJ from Unit where CurYear=2027 and UnitCode='104001'")" \
  = "教育部/Xingzheng|01|110000|1" ] || fail "the unit 104001 was not stored"
[ "$(q "select IsLeaf from Unit where UnitCode='104'")" = "0" ] || fail "the department is still a leaf"
grep -q $'提示信息\t单位增加成功！' "$work/windows.txt" || fail "no success box"
if [ $status -ne 0 ]; then
  echo "--- windows"; cat "$work/windows.txt" 2>/dev/null || true
  echo "--- units"; q "select * from Unit" || true
  echo "--- program output"; cat "$work/out.txt" || true
fi
exit $status
