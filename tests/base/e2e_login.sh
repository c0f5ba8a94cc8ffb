#!/usr/bin/env bash
# End to end: the real program under Xvfb. <role> logs in with the keyboard (Enter in the user
# list, the password and the year list) for the year that the first run of December 2026 creates,
# and the main window then shows that role's menu and its status panels.
#   tests/base/e2e_login.sh <program folder> <ADMIN|USER> [screenshot folder]
set -euo pipefail
program_dir=$1
role=$2
shots=${3:-}

case $role in
  ADMIN) expected="MeuAnalyse MeuChangePassword MeuExit MeuLogin MeuPackStyle MeuQuery MeuReportTemplate MeuSet MeuSumReport MeuYear MnuHelp MnuHelpAbout" ;;
  USER) expected="MeuBuildReport MeuChangePassword MeuDuty MeuExit MeuLogin MeuPackData MeuQuery MeuRecieveData MeuRecieveStyle MeuSumReport MeuUnit MeuYear MnuHelp MnuHelpAbout" ;;
  *) echo "unknown role $role"; exit 2 ;;
esac

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/prog" "$work/instances"
cp -a "$program_dir/." "$work/prog/"
# The ini remembers the last user, so the dialog offers the role to log in.
sed -i "s/^LastUsers=[^\r]*/LastUsers=$role/" "$work/prog/Varnolt.ini"
# Final accounts: the budget login's template receipt has an end-to-end test of its own.
sed -i 's/^LastBudget=.*\r$/LastBudget=1\r/' "$work/prog/Varnolt.ini"
[ -n "$shots" ] && mkdir -p "$shots"

export VARNOLT_AUTOMATION="$work/windows.txt"
export VARNOLT_INSTANCE_DIR="$work/instances"
export VARNOLT_NOW="2026-12-18T09:30:00"
export QT_QPA_PLATFORM=xcb
unset VARNOLT_HOME
export WORK="$work" SHOTS="$shots" ROLE="$role"

xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  set -u
  now() { sed -n "/^\[now\]/,/^\[seen\]/p" "$WORK/windows.txt" 2>/dev/null; }
  "$WORK/prog/Varnolt" >"$WORK/out.txt" 2>&1 &
  pid=$!
  login=0
  for _ in $(seq 1 300); do
    if now | grep -qx "用户登录"; then login=1; break; fi
    kill -0 $pid 2>/dev/null || break
    sleep 0.1
  done
  main=0
  if [ $login = 1 ]; then
    sleep 0.5
    [ -n "$SHOTS" ] && import -window root "$SHOTS/login_$ROLE.png"
    wid=$(xdotool search --name "^用户登录\$" | head -n1)
    xdotool windowfocus --sync "$wid" 2>/dev/null || true
    for _ in 1 2 3; do xdotool key Return; sleep 0.3; done
    for _ in $(seq 1 300); do
      if [ -f "$WORK/windows.txt.main" ] && ! now | grep -qx "用户登录"; then main=1; break; fi
      kill -0 $pid 2>/dev/null || break
      sleep 0.1
    done
  fi
  if [ $main = 1 ]; then
    sleep 1
    [ -n "$SHOTS" ] && import -window root "$SHOTS/main_$ROLE.png"
    # The report menu open, to look at the items.
    xdotool mousemove 200 9 click 1; sleep 0.7
    [ -n "$SHOTS" ] && import -window root "$SHOTS/main_${ROLE}_menu.png"
    xdotool key Escape
  fi
  xwininfo -root -tree >"$WORK/tree.txt" 2>&1 || true
  kill $pid 2>/dev/null || true
  wait $pid 2>/dev/null || true
  echo "$login $main" >"$WORK/result.txt"
'

read -r login main <"$work/result.txt"
status=0
fail() { echo "FAIL: $*"; status=1; }
[ "$login" = 1 ] || fail "the login dialog did not appear"
[ "$main" = 1 ] || fail "the main window did not follow the login"
if [ "$main" = 1 ]; then
  menu=$(sed -n 's/^menu=//p' "$work/windows.txt.main" | tr ' ' '\n' | sort | tr '\n' ' ' | sed 's/ $//')
  [ "$menu" = "$expected" ] || fail "menu of $role: [$menu], expected [$expected]"
  grep -qx "panel0=当前用户: $role" "$work/windows.txt.main" || fail "status panel 0"
  grep -q "^panel1=登陆时间：" "$work/windows.txt.main" || fail "status panel 1"
  grep -qx "panel2=系统业务年度:\[2027\]" "$work/windows.txt.main" || fail "status panel 2"
  grep -q '"Varnolt"' "$work/tree.txt" || fail "the X server has no window named Varnolt"
  [ -f "$work/prog/2027J_Dazodad.mdb" ] || fail "the first run did not create 2027"
fi
if grep -q $'\t' "$work/windows.txt" 2>/dev/null; then fail "a message box appeared on the way"; fi
if [ $status -ne 0 ]; then
  echo "--- windows"; cat "$work/windows.txt" 2>/dev/null || true
  echo "--- main"; cat "$work/windows.txt.main" 2>/dev/null || true
  echo "--- program output"; cat "$work/out.txt" || true
fi
exit $status
