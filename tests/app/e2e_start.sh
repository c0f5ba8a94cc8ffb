#!/usr/bin/env bash
# End to end: the real program, started under Xvfb from a copy of the laid-out program folder,
# reaches its login dialog; with --login it then logs in as that user (final accounts, empty
# password, typed on the keyboard) and reaches the main window. The X server's own window list
# confirms what the program reports. With --exit (after --login) the program leaves through
# 系统管理 → 退出, answering "确定要退出系统吗？", and must end by itself with status 0.
#   tests/app/e2e_start.sh <program folder> [--login ADMIN|USER] [--exit] [--shot screenshot.png]
set -euo pipefail
program_dir=$1
shift
login="" shot="" leave=""
while [ $# -gt 0 ]; do
  case "$1" in
    --login) login=$2; shift 2 ;;
    --exit) leave=1; shift ;;
    --shot) shot=$2; shift 2 ;;
    *) echo "unknown argument $1"; exit 2 ;;
  esac
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/prog" "$work/instances"
cp -a "$program_dir/." "$work/prog/"
# Final accounts: the budget login's template import is not part of this road.
sed -i 's/^LastBudget=.*\r$/LastBudget=1\r/' "$work/prog/Varnolt.ini"

export VARNOLT_AUTOMATION="$work/windows.txt"
export VARNOLT_INSTANCE_DIR="$work/instances"
export QT_QPA_PLATFORM=xcb
unset VARNOLT_HOME
export WORK="$work" SHOT="$shot" LOGIN="$login" LEAVE="$leave"

xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  set -u
  now() { [ -f "$WORK/windows.txt" ] && sed -n "/^\[now\]/,/^\[seen\]/p" "$WORK/windows.txt" | grep -qx "$1"; }
  waitfor() {
    for _ in $(seq 1 200); do
      now "$1" && return 0
      kill -0 $pid 2>/dev/null || return 1
      sleep 0.1
    done
    return 1
  }
  "$WORK/prog/Varnolt" >"$WORK/out.txt" 2>&1 &
  pid=$!
  step=login
  if waitfor "用户登录"; then
    step=atlogin
    if [ -n "$LOGIN" ]; then
      sleep 0.5
      win=$(xdotool search --name "^用户登录\$" | head -1)
      xdotool windowfocus --sync "$win"
      first=$(printf "%s" "$LOGIN" | cut -c1 | tr "A-Z" "a-z")
      xdotool key --delay 150 "$first" Return Return Return
      if waitfor "Varnolt" && ! now "用户登录"; then
        step=atmain
        sleep 0.5
        main=$(xdotool search --name "^Varnolt\$" | head -1)
        xdotool windowfocus --sync "$main" && xdotool key alt+m || true
      fi
    fi
  fi
  sleep 0.7
  xwininfo -root -tree >"$WORK/tree.txt" 2>&1 || true
  if [ -n "$SHOT" ]; then import -window root "$SHOT" || true; fi
  alive=0; kill -0 $pid 2>/dev/null && alive=1
  if [ -n "$LEAVE" ] && [ "$step" = atmain ]; then
    # The shutdown path: the menu, the question, and the program ending on its own.
    xdotool key Escape
    xdotool windowfocus --sync "$main" && xdotool key --delay 300 alt+a e
    if waitfor "$(printf "提示信息\t确定要退出系统吗？")"; then
      sleep 0.3
      xdotool key alt+y
      step=asked
      for _ in $(seq 1 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
      if ! kill -0 $pid 2>/dev/null; then
        code=0; wait $pid || code=$?
        [ "$code" = 0 ] && step=exited
      fi
    fi
  fi
  kill $pid 2>/dev/null || true
  wait $pid 2>/dev/null || true
  echo "$step $alive" >"$WORK/result.txt"
'

read -r step alive <"$work/result.txt"
status=0
want=atlogin window="用户登录"
if [ -n "$login" ]; then want=atmain window="Varnolt"; fi
if [ -n "$leave" ]; then want=exited; fi
if [ "$step" != "$want" ]; then
  echo "FAIL: stopped at step '$step', wanted '$want'"; status=1
fi
if [ "$alive" != 1 ]; then
  echo "FAIL: the program ended on its way"; status=1
fi
if ! grep -q "\"$window\"" "$work/tree.txt"; then
  echo "FAIL: the X server has no window named $window"; status=1
fi
if grep -v $'^提示信息\t确定要退出系统吗？$' "$work/windows.txt" 2>/dev/null | grep -q $'\t'; then
  echo "FAIL: a message box appeared on the way"; status=1
fi
if [ $status -ne 0 ]; then
  echo "--- windows"; cat "$work/windows.txt" 2>/dev/null || true
  echo "--- program output"; cat "$work/out.txt" || true
  exit $status
fi
