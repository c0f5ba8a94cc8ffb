#pragma once
// A fresh program folder with its data module open, the dialogs scripted and the clock fixed in
// December 2026, for the forms of the login and the years.
#include "core/UntAppSvr.h"
#include "core/UntPublic.h"
#include "platform/os/Clock.h"
#include "support/LoginState.h"
#include "support/ProgramFolder.h"
#include "support/ScriptedDialogs.h"

#include <gtest/gtest.h>
#include <memory>

namespace varnolt::test {

class BaseFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        resetLoginState();
        svr = std::make_unique<TAppSvr>();
        AppSvr = svr.get();
        ASSERT_TRUE(AppSvr->DataModuleCreate());
        dialogs.clear();
    }
    void TearDown() override
    {
        EXPECT_TRUE(dialogs.allAnswersUsed());
        AppSvr = nullptr;
        svr.reset();
        resetLoginState();
    }

    int count(const QString &sql, const QVariantList &params = {})
    {
        varnolt::db::ResultSet r;
        EXPECT_TRUE(AppSvr->Conn(0).query(sql, r, params)) << sql.toStdString();
        return r.isEmpty() ? -1 : r.value(0, 0).toInt();
    }
    QString boxes() const { return dialogs.texts().join(QLatin1Char('|')); }

    ProgramFolder folder;
    ScriptedDialogs dialogs;
    os::FixedClock clock{QDateTime(QDate(2026, 12, 18), QTime(9, 30))};
    std::unique_ptr<TAppSvr> svr;
};

} // namespace varnolt::test
