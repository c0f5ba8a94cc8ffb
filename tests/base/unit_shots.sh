#!/usr/bin/env bash
# Photographs the budget-unit window under Xvfb while a USER adds a department, a unit and a
# subordinate, modifies and deletes them (the scenario of test_unit_form.cpp).
#   tests/base/unit_shots.sh <build folder> <screenshot folder>
set -euo pipefail
build=$1
shots=$2
mkdir -p "$shots"
VARNOLT_UNIT_SHOTS=$(cd "$shots" && pwd) QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1280x800x24" "$build/tests/base/test_base" \
  --gtest_filter='UnitForm.AUserAddsADepartmentAUnitAndASubordinateThenModifiesAndDeletesThem'
ls "$shots"
