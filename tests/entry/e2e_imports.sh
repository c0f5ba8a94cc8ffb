#!/usr/bin/env bash
# End to end: the real program under Xvfb. USER logs in for the final accounts of 2009, opens 数据录入,
# picks the leaf unit 001001, opens 导入设置 on the list 人员名单 and pairs its four columns with
# those of the 2008 list, imports: 张三 is stored, 李四 (identity-card number 12345) comes back as
# a new row and the check report is opened. USER types a number too short for 李四 (refused once
# per attempt, also when USER clicks elsewhere: a second box would never close), then a good one
# into the same cell, and saves.
#   tests/entry/e2e_imports.sh <program folder> <e2e_imports_setup> [screenshot folder]
set -euo pipefail
program_dir=$1
setup=$2
shots=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/prog" "$work/instances" "$work/bin"
cp -a "$program_dir/." "$work/prog/"
sed -i "s/^LastUsers=[^\r]*/LastUsers=USER/" "$work/prog/Varnolt.ini"
sed -i 's/^LastBudget=.*\r$/LastBudget=1\r/' "$work/prog/Varnolt.ini"
"$setup" "$work/prog" 2>"$work/setup.txt" || { echo "FAIL: setup"; cat "$work/setup.txt"; exit 1; }
[ -n "$shots" ] && mkdir -p "$shots"
cat >"$work/bin/xdg-open" <<EOS
#!/bin/sh
printf '%s\n' "\$*" >>"$work/opened.txt"
EOS
chmod +x "$work/bin/xdg-open"
export PATH="$work/bin:$PATH" BROWSER="$work/bin/xdg-open"
export VARNOLT_AUTOMATION="$work/windows.txt" VARNOLT_INSTANCE_DIR="$work/instances"
export VARNOLT_NOW="2009-12-18T09:30:00" QT_QPA_PLATFORM=xcb
unset VARNOLT_HOME
export WORK="$work" SHOTS="$shots"
before=$(sha1sum "$work/prog/2008J_Dazodad.mdb" | cut -d" " -f1)

xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  set -u
  now() { sed -n "/^\[now\]/,/^\[seen\]/p" "$WORK/windows.txt" 2>/dev/null; }
  shot() { [ -n "$SHOTS" ] && import -window root "$SHOTS/$1.png" || true; }
  waitnow() {
    for _ in $(seq 1 100); do
      if [ "$1" = "!" ]; then now | grep -qxF "$2" || return 0; else now | grep -qxF "$1" && return 0; fi
      sleep 0.1
    done
    echo "timed out waiting for $*" >>"$WORK/steps.txt"; return 1
  }
  waitpanel() {
    for _ in $(seq 1 100); do grep -qxF "panel3=$1" "$WORK/windows.txt.main" 2>/dev/null && return 0; sleep 0.1; done
    echo "timed out waiting for panel $1" >>"$WORK/steps.txt"; return 1
  }
  click() { xdotool mousemove "$1" "$2" click 1; sleep "${3:-0.3}"; }
  typed() { sleep 0.2; xdotool type --delay 150 "$1"; sleep 0.2; }
  okbox() { waitnow "提示信息	$1" && { sleep 0.3; shot "$2"; xdotool key Return; waitnow "!" "提示信息	$1"; sleep 0.5; }; }

  "$WORK/prog/Varnolt" >"$WORK/out.txt" 2>&1 &
  pid=$!
  waitnow "用户登录"; sleep 0.5
  xdotool windowfocus --sync "$(xdotool search --name "^用户登录\$" | head -n1)" 2>/dev/null || true
  for _ in 1 2 3; do xdotool key Return; sleep 0.3; done
  for _ in $(seq 1 100); do [ -f "$WORK/windows.txt.main" ] && ! now | grep -qx "用户登录" && break; sleep 0.1; done
  sleep 1
  xdotool windowfocus --sync "$(xdotool search --name "^Varnolt\$" | head -1)" 2>/dev/null || true
  shot logged_in
  xdotool key alt+m; sleep 0.5; xdotool key r
  waitnow "选择单位"; sleep 0.5
  xdotool key Down; sleep 0.2; xdotool key Right; sleep 0.3; xdotool key Down; sleep 0.3
  click 692 617
  waitpanel "当前功能:数据录入 [第一单位]"; waitnow "!" "数据处理中"; sleep 1
  shot entry_opened
  click 714 36 1                                     # 导入设置
  waitnow "导入设置"; sleep 1
  shot settings_opened
  for _ in 1 2 3 4; do                               # each column of this list with its 2008 column
    click 290 251; click 550 251; click 498 359
  done
  shot settings_paired
  click 872 567                                      # 确定
  okbox "导入设置成功！" settings_saved
  click 630 36 1                                     # 导入内部数据
  okbox "导入结束！" imported
  for _ in $(seq 1 50); do [ -s "$WORK/opened.txt" ] && break; sleep 0.1; done
  cp "$WORK/prog/Error/"*.txt "$WORK/report.txt" 2>/dev/null || true
  shot rejected_row
  # A number too short is refused; a click on another cell is one more attempt and one more box,
  # and the editor stays on 李四'"'"'s cell, taking the keys that mend the number.
  click 388 205; typed 123; xdotool key Return
  okbox "身份证号位数必须为15或者18位！" refused
  click 460 183 1
  okbox "身份证号位数必须为15或者18位！" refused_again
  typed 110105198001010038; xdotool key Return
  sleep 0.5; shot mended
  click 370 36                                       # 保存
  okbox "保存成功！" saved
  kill $pid 2>/dev/null || true
  wait $pid 2>/dev/null || true
'
status=0
fail() { echo "FAIL: $*"; status=1; }
[ -f "$work/steps.txt" ] && fail "$(cat "$work/steps.txt")"
q() { sqlite3 "$work/prog/$1" "$2"; }
[ "$(q System_Dazodad.mdb "select group_concat(AimYear||'|'||AimDataType||'|'||AimRepTab||'|'||AimColName||'|'||SourceYear||'|'||SourceDataType||'|'||SourceRepTab||'|'||SourceColName, ';') from (select * from ImportSet order by rowid)")" \
  = "2009|2|People2009|Name|2008|2|People2008|Name;2009|2|People2009|IdCard|2008|2|People2008|IdCard;2009|2|People2009|Duty|2008|2|People2008|Duty;2009|2|People2009|Amt|2008|2|People2008|Amt" ] \
  || fail "import settings: $(q System_Dazodad.mdb 'select * from ImportSet')"
report="$work/prog/Error/第一单位[001001]导入错误数据.txt"
opened=$(python3 -c 'import sys, urllib.parse; print(urllib.parse.unquote(open(sys.argv[1]).read().strip()))' \
         "$work/opened.txt" 2>/dev/null || true)
[ "$opened" = "file://$report" ] || fail "the shell opened [$opened], expected the check report $report"
expected=$(printf '\r\n★以下数据是错误的数据，请在报表中修改数据后保存，否则不保存错误数据:\r\n\r\n第5行 [身份证号]不合法(可能有非法字符、生日错误或长度不合法等错误)\r\n' | iconv -f UTF-8 -t GBK | od -An -tx1)
[ "$(od -An -tx1 "$work/report.txt" 2>/dev/null)" = "$expected" ] || fail "check report: $(iconv -f GBK -t UTF-8 "$work/report.txt" 2>&1 | head -5)"
unit=$(q System_Dazodad.mdb "select Id from Unit where UnitCode='001001'")
[ "$(q 2009J_Dazodad.mdb "select group_concat(UnitId||'|'||UnitCode||'|'||Name||'|'||IdCard||'|'||Duty||'|'||Amt, ';') from (select * from People2009 order by Id)")" \
  = "$unit|001001|张三|110105198001010011|正部|100.0;$unit|001001|李四|110105198001010038|副部|200.0" ] || fail "2009 rows: $(q 2009J_Dazodad.mdb 'select * from People2009')"
[ "$(sha1sum "$work/prog/2008J_Dazodad.mdb" | cut -d" " -f1)" = "$before" ] || fail "the 2008 database was written"
boxes=$(sed -n '/^\[seen\]/,$p' "$work/windows.txt" | grep $'\t' | sort -u | tr '\n' ';' || true)
[ "$boxes" = $'提示信息\t保存成功！;提示信息\t导入结束！;提示信息\t导入设置成功！;提示信息\t身份证号位数必须为15或者18位！;' ] \
  || fail "message boxes seen: [$boxes]"
if [ $status -ne 0 ]; then
  echo "--- windows"; cat "$work/windows.txt" 2>/dev/null || true
  echo "--- program output"; cat "$work/out.txt" || true
fi
exit $status
