#pragma once
// Clears the login-state globals, so each test starts as before anyone logged in.
// Header only: the test support library does not link the core, the tests that use this do.
#include "core/UntPublic.h"

namespace varnolt::test {

inline void resetLoginState()
{
    CurUserId.clear();
    CurUserName.clear();
    CurUserIdentity.clear();
    CurUserPass.clear();
    LoginDate.clear();
    CurYear = 0;
    CurYearId = 0;
    CurYearPath.clear();
    BudgetKind = 0;
    BudgetDBFile.clear();
    FinalDBFile.clear();
    UnitCodeRule.clear();
    CurConnString.clear();
    ListMenuStyle = 0;
}

} // namespace varnolt::test
