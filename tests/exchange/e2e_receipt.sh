#!/usr/bin/env bash
# End to end: the real program under Xvfb. USER logs in for budget work in the year that the first
# run of December 2026 creates, with that year's budget template pack in the year folder: the
# login receives it without a question, says so, and the year's templates are applied.
#   tests/exchange/e2e_receipt.sh <program folder> <test_exchange> [screenshot folder]
set -euo pipefail
program_dir=$1
test_exchange=$2
shots=${3:-}
year=2027

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/prog/$year" "$work/instances"
cp -a "$program_dir/." "$work/prog/"
sed -i "s/^LastUsers=[^\r]*/LastUsers=USER/" "$work/prog/Varnolt.ini"
sed -i 's/^LastBudget=.*\r$/LastBudget=0\r/' "$work/prog/Varnolt.ini"
[ -n "$shots" ] && mkdir -p "$shots"

pack="$work/prog/$year/${year}年住房改革支出预算表样.RAR"
VARNOLT_E2E_PACK="$pack" VARNOLT_E2E_YEAR=$year QT_QPA_PLATFORM=offscreen \
  "$test_exchange" --gtest_filter='*E2eBudgetPackOfTheYear' >"$work/pack.txt" 2>&1 \
  || { cat "$work/pack.txt"; echo "FAIL: no pack"; exit 1; }
[ -f "$pack" ] || { echo "FAIL: no pack"; exit 1; }

export VARNOLT_AUTOMATION="$work/windows.txt"
export VARNOLT_AUTOMATION_CLOSE_BOXES=1
export VARNOLT_INSTANCE_DIR="$work/instances"
export VARNOLT_NOW="2026-12-18T09:30:00"
export QT_QPA_PLATFORM=xcb
unset VARNOLT_HOME
export WORK="$work" SHOTS="$shots"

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
    wid=$(xdotool search --name "^用户登录\$" | head -n1)
    xdotool windowfocus --sync "$wid" 2>/dev/null || true
    for _ in 1 2 3; do xdotool key Return; sleep 0.3; done
    for _ in $(seq 1 300); do
      if [ -f "$WORK/windows.txt.main" ] && ! now | grep -qx "用户登录"; then main=1; break; fi
      kill -0 $pid 2>/dev/null || break
      sleep 0.1
    done
  fi
  [ $main = 1 ] && sleep 1 && [ -n "$SHOTS" ] && import -window root "$SHOTS/receipt_main.png"
  kill $pid 2>/dev/null || true
  wait $pid 2>/dev/null || true
  echo "$login $main" >"$WORK/result.txt"
'

read -r login main <"$work/result.txt"
status=0
fail() { echo "FAIL: $*"; status=1; }
[ "$login" = 1 ] || fail "the login dialog did not appear"
[ "$main" = 1 ] || fail "the main window did not follow the login"
grep -qxF "$(printf '提示信息\t%s年预算表样信息导入成功,可直接录入数据!' $year)" "$work/windows.txt" \
  || fail "no success box: $(sed -n '/^\[seen\]/,$p' "$work/windows.txt" | tr '\n' '|')"
db="$work/prog/${year}Y_Dazodad.mdb"
templates=$(sqlite3 "$db" "select group_concat(Caption || ':' || IsApply || ':' || IsPack, ' ') from (select * from ReportM order by Id)")
[ "$templates" = "staff:1:0 form:1:0" ] || fail "templates of $year: [$templates]"
tables=$(sqlite3 "$db" "select count(*) from sqlite_master where type='table' and name in ('staff$year','form$year')")
[ "$tables" = 2 ] || fail "data tables of $year: $tables"
left=$(cd "$work/prog/$year" && find . -maxdepth 1 -type f -printf "%f\n")
[ "$left" = "${year}年住房改革支出预算表样.RAR" ] || fail "files left in the year folder: [$left]"
grep -q '^LastBudget=0' "$work/prog/Varnolt.ini" || fail "LastBudget"
[ $status = 0 ] && echo "budget login received the year's templates"
exit $status
