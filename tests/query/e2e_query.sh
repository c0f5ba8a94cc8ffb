#!/usr/bin/env bash
# End to end: the real program under Xvfb, final accounts of 2027 with two units' figures in the
# fixed form 工资表 (e2e_query_setup). ADMIN opens 数据查询, makes the stored query 工资查询 in the
# query guide, saves it, finishes, picks 甲所 in the tree of matching units, runs it, copies the
# sheet and exports it. ADMIN then opens 数据分析, makes the analysis 京内外 (X 单位性质, series
# 是否在京, the amount of 工资) in the analysis guide, finishes with saving, sees the chart and
# exports it. The exported files are read back with openpyxl.
# Controls are found by name in the program's widget map, never by a fixed position.
#   tests/query/e2e_query.sh <program folder> <e2e_query_setup> [screenshot folder]
set -euo pipefail
program_dir=$1
setup=$2
shots=${3:-}
work=$(mktemp -d)
[ -n "${KEEP_WORK:-}" ] || trap 'rm -rf "$work"' EXIT
mkdir -p "$work/prog" "$work/instances"
cp -a "$program_dir/." "$work/prog/"
sed -i "s/^LastUsers=[^\r]*/LastUsers=ADMIN/" "$work/prog/Varnolt.ini"
sed -i 's/^LastBudget=.*\r$/LastBudget=1\r/' "$work/prog/Varnolt.ini"
"$setup" "$work/prog" 2>"$work/setup.txt" || { echo "FAIL: setup"; cat "$work/setup.txt"; exit 1; }
[ -n "$shots" ] && mkdir -p "$shots"
export VARNOLT_AUTOMATION="$work/windows.txt" VARNOLT_AUTOMATION_WIDGETS=1 VARNOLT_AUTOMATION_CLOSE_BOXES=1
export VARNOLT_INSTANCE_DIR="$work/instances" VARNOLT_NOW="2026-12-18T09:30:00" QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8
unset VARNOLT_HOME
export WORK="$work" SHOTS="$shots"

cat >"$work/run.sh" <<'RUN'
set -u
log() { echo "$*" >>"$WORK/steps.txt"; }
now() { sed -n "/^\[now\]/,/^\[seen\]/p" "$WORK/windows.txt" 2>/dev/null; }
shot() { [ -n "$SHOTS" ] && import -window root "$SHOTS/$1.png" || true; }
die() { log "FAILED: $*"; shot failed; echo "$*" >"$WORK/failed.txt"; kill "$pid" 2>/dev/null; exit 1; }
waitwin() { for _ in $(seq 1 150); do now | grep -qx "$1" && return 0; sleep 0.1; done; die "no window $1"; }
gonewin() { for _ in $(seq 1 150); do now | grep -qx "$1" || return 0; sleep 0.1; done; die "window $1 stays"; }
waitpanel() {
  for _ in $(seq 1 150); do grep -qxF "panel3=$1" "$WORK/windows.txt.main" 2>/dev/null && return 0; sleep 0.1; done
  die "no panel $1"
}
# The rectangle "x y w h" of the first enabled control of a window whose name (or, with -t, text)
# matches an extended regular expression.
rect() {
  local field=2
  [ "$1" = -t ] && { field=9; shift; }
  for _ in $(seq 1 100); do
    local r
    r=$(awk -F'\t' -v w="$1" -v n="^($2)\$" -v f=$field '$1 == w && $f ~ n && $8 == 1 { print $4, $5, $6, $7; exit }' \
      "$WORK/windows.txt.widgets" 2>/dev/null)
    [ -n "$r" ] && { echo "$r"; return 0; }
    sleep 0.1
  done
  return 1
}
click() {  # [-t] <window> <name>: the control's centre
  local r x y w h
  r=$(rect "$@") || die "no control $* to click"
  read -r x y w h <<<"$r"
  xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
  sleep 0.5
}
clickat() {  # <window> <name> <dx> <dy>: a point inside the control
  local r x y w h
  r=$(rect "$1" "$2") || die "no control $1 $2"
  read -r x y w h <<<"$r"
  xdotool mousemove $((x + $3)) $((y + $4)) click 1
  sleep 0.6
}
text_of() { awk -F'\t' -v w="$1" -v n="$2" '$1 == w && $2 == n { print $9; exit }' "$WORK/windows.txt.widgets" 2>/dev/null; }
has_text() { for _ in $(seq 1 30); do [ "$(text_of "$1" "$2")" = "$3" ] && return 0; sleep 0.1; done; return 1; }
# Chinese text goes in through the clipboard: typing it through remapped keys is unreliable.
fill() {  # <window> <name> <text>
  click "$1" "$2"
  xdotool key ctrl+a; sleep 0.1
  printf '%s' "$3" | xclip -selection clipboard -i 2>/dev/null; sleep 0.2
  xdotool key ctrl+v
  has_text "$1" "$2" "$3" || die "$2 shows $(text_of "$1" "$2"), not $3"
}
# Picks the entry of a list by its place (0 the first): the open list takes Home, Down and Return.
pick() {  # <window> <name> <index>
  click "$1" "$2"
  sleep 0.3
  xdotool key Home
  local i
  for ((i = 0; i < $3; i++)); do xdotool key Down; sleep 0.1; done
  xdotool key Return
  sleep 0.4
}
savefile() {  # <dialog title> <path>
  waitwin "$1"
  sleep 0.5
  click "$1" fileNameEdit
  xdotool key ctrl+a; sleep 0.1
  xdotool type --delay 40 "$2"; sleep 0.2
  xdotool key Return
  gonewin "$1"
}

"$WORK/prog/Varnolt" >"$WORK/out.txt" 2>&1 &
pid=$!
waitwin "用户登录"; sleep 0.5
xdotool windowfocus --sync "$(xdotool search --name "^用户登录\$" | head -n1)" 2>/dev/null || true
for _ in 1 2 3; do xdotool key Return; sleep 0.3; done
for _ in $(seq 1 100); do [ -f "$WORK/windows.txt.main" ] && ! now | grep -qx "用户登录" && break; sleep 0.1; done
sleep 1
xdotool windowfocus --sync "$(xdotool search --name "^Varnolt\$" | head -1)" 2>/dev/null || true

# ---- the query
xdotool key alt+m; sleep 0.5; xdotool key q
waitpanel "当前功能:数据查询"; sleep 1
clickat Varnolt pgSetQuery 110 12                 # the page 高级查询
click Varnolt tBtnGuide
waitwin "高级查询 - 步骤一"
fill "高级查询 - 步骤一" cbQryName "工资查询"
shot query_guide_step1
click "高级查询 - 步骤一" bbNext
waitwin "高级查询 - 步骤三"
shot query_guide_step3
click "高级查询 - 步骤三" bbSave
for _ in $(seq 1 50); do grep -qxF "$(printf '提示信息\t保存成功！')" "$WORK/windows.txt" && break; sleep 0.1; done
sleep 0.5
click "高级查询 - 步骤三" bbFinish
gonewin "高级查询 - 步骤三"
click Varnolt "tvQryUnit/001001 甲所"
click Varnolt tBtnQuery
sleep 1.5
clickat Varnolt CellQueryM 300 200
xdotool key ctrl+a; sleep 0.2; xdotool key ctrl+c; sleep 0.5
xclip -o -selection clipboard >"$WORK/query_clip.txt" 2>/dev/null || true
shot query_result
click Varnolt tBtnExpExl
savefile "导出Excel" "$WORK/query.xlsx"
sleep 1
click Varnolt tBtnClose
waitpanel "当前功能:"

# ---- the analysis
xdotool key alt+m; sleep 0.5; xdotool key a
waitpanel "当前功能:汇总分析"; sleep 1
click Varnolt tBtnAnalyse
waitwin "数据分析 - 步骤一"
w1="数据分析 - 步骤一"
fill "$w1" cbAnalyseName "京内外"
fill "$w1" edtDescribe "京内外对比"
pick "$w1" cbAxisX 2                              # 单位性质
pick "$w1" cbSeries 2                             # 是否在京
has_text "$w1" cbAxisX "单位性质" || die "X axis $(text_of "$w1" cbAxisX)"
has_text "$w1" cbSeries "是否在京" || die "series $(text_of "$w1" cbSeries)"
shot analyse_guide_step1
click "$w1" btnNext
w2="数据分析 - 步骤二"
waitwin "$w2"
# The one value row: kind, report, column and fixed row, each from the list laid over its cell
# (columns 年度 45, 预算/决算 65, 报表 140, 分析列 100, 对应行 85 wide).
for cell in "78 1" "181 0" "301 0" "393 0"; do
  read -r dx index <<<"$cell"
  clickat "$w2" dtbSetY "$dx" 40
  pick "$w2" cbList "$index"
done
shot analyse_guide_step2
click "$w2" btnNext
w3="数据分析 - 步骤三"
waitwin "$w3"
shot analyse_guide_step3
click "$w3" btnFinish
waitwin "$(printf '提示\t数据分析设置未保存，是否保存后再进行图表分析？')"
click -t 提示 '是\(&Y\)'
gonewin "$w3"
sleep 2
shot analyse_chart
click Varnolt tBtnExport
savefile "导出Excel" "$WORK/chart.xlsx"
sleep 1
kill -0 $pid && echo RUNNING >"$WORK/alive"
kill $pid 2>/dev/null || true
wait $pid 2>/dev/null || true
RUN

xvfb-run -a -s "-screen 0 1280x800x24" bash "$work/run.sh" || true

status=0
fail() { echo "FAIL: $*"; status=1; }
[ -f "$work/failed.txt" ] && fail "$(cat "$work/failed.txt")"
[ -f "$work/alive" ] || fail "the program ended"
sys() { sqlite3 "$work/prog/System_Dazodad.mdb" "$1"; }
[ "$(sys "select SearchName || '|' || BudgetType || '|' || IfSpecifyResultCol from SelCondition")" = "工资查询|2|0" ] \
  || fail "stored queries: $(sys 'select * from SelCondition')"
[ "$(sys "select GatherName || '|' || GatherCol || '|' || ReferCol || '|' || Remark from TotalAnalyse")" = "京内外|UnitTypeCode|IsAtBJ|京内外对比" ] \
  || fail "stored analyses: $(sys 'select * from TotalAnalyse')"
[ "$(sys "select BudgetType || '|' || ColField || '|' || RowNum from TotalAnalyse_rel")" = "2|Amt|4" ] \
  || fail "value rows: $(sys 'select * from TotalAnalyse_rel')"
grep -q "100.50" "$work/query_clip.txt" 2>/dev/null || fail "the query sheet shows: $(cat "$work/query_clip.txt" 2>/dev/null)"
read_back() {
  /usr/bin/python3 - "$1" <<'PY'
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
for row in ws.iter_rows(values_only=True):
    if any(v is not None for v in row):
        print('|'.join('' if v is None else str(v) for v in row))
for ch in ws._charts:
    print('chart', type(ch).__name__, ch.type)
    for s in ch.series:
        print('series', s.tx.strRef.f, s.val.numRef.f, s.cat.strRef.f if s.cat.strRef is not None else s.cat.numRef.f)
PY
}
query_xlsx=$(read_back "$work/query.xlsx" 2>&1) || true
grep -q "甲所" <<<"$query_xlsx" && grep -q "100.5" <<<"$query_xlsx" || fail "the exported query: $query_xlsx"
chart_xlsx=$(read_back "$work/chart.xlsx" 2>&1) || true
expected=$'|京内|京外\n行政单位|100.5|200.25\n事业单位|0|0\nchart BarChart col\nseries Sheet1!$B$1 Sheet1!$B$2:$B$3 Sheet1!$A$2:$A$3\nseries Sheet1!$C$1 Sheet1!$C$2:$C$3 Sheet1!$A$2:$A$3'
[ "$chart_xlsx" = "$expected" ] || fail "the exported chart: [$chart_xlsx]"
# The only boxes of the whole road: the saves' and the exports' news and the finish question.
boxes=$(sed -n '/^\[seen\]/,$p' "$work/windows.txt" | grep $'\t' | sort -u | tr '\n' '|' || true)
[ "$boxes" = "提示	数据分析设置未保存，是否保存后再进行图表分析？|提示信息	Excel导出成功！|提示信息	保存成功！|提示信息	图表导出结束！|提示信息	数据分析保存成功！|" ] \
  || fail "message boxes seen: [$boxes]"
if [ $status -ne 0 ]; then
  echo "--- steps"; cat "$work/steps.txt" 2>/dev/null || true
  echo "--- windows"; cat "$work/windows.txt" 2>/dev/null || true
  echo "--- program output"; cat "$work/out.txt" || true
fi
exit $status
