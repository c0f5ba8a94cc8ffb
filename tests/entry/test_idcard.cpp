// Identity-card numbers (GB 11643): the rule set of cell validation, the check, the imports and
// the pack audit.
#include "core/UntPublic.h"
#include "entry/UntCheckRules.h"

#include <gtest/gtest.h>

#include <ostream>

static void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

struct IdCase {
    const char *number;
    int code;
};

std::ostream &operator<<(std::ostream &os, const IdCase &c) { return os << '"' << c.number << '"'; }

class IdCard : public testing::TestWithParam<IdCase>
{
protected:
    void SetUp() override
    {
        m_year = CurYear;
        CurYear = 2009;
    }
    void TearDown() override { CurYear = m_year; }
    int m_year = 0;
};

TEST_P(IdCard, InBusinessYear2009)
{
    EXPECT_EQ(CheckIdCard(QString::fromUtf8(GetParam().number)), GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(Numbers, IdCard, testing::Values(
    // Unknown persons.
    IdCase{"x123", 0},
    IdCase{"X", 0},
    IdCase{"x123456789012345678", 0},    // 19 characters
    IdCase{"X1234567890123456789", 3},   // 20 characters
    IdCase{"x中文中文中文中文中文", 3},   // 21 bytes in the code page
    // Lengths.
    IdCase{"", 2},
    IdCase{"1234567890123456", 2},
    IdCase{"11010519800101123", 2},
    // Fifteen digits.
    IdCase{"111111111111111", 1},
    IdCase{"110105850101008", 0},
    IdCase{"11010585010100a", 1},
    IdCase{"110105851301008", 1},         // month 13
    // Eighteen characters: the check character is not verified.
    IdCase{"111111111111111111", 1},
    IdCase{"110105198001011238", 0},
    IdCase{"11010519800101123X", 0},
    IdCase{"11010519800101123x", 0},
    IdCase{"11010519800101123Z", 0},
    IdCase{"1101051980010112a8", 1},
    IdCase{"11010519800101123 ", 0},
    IdCase{" 10105198001011238", 1},
    // Birth dates at the bounds.
    IdCase{"110105190001011234", 0},
    IdCase{"110105189912311234", 1},
    IdCase{"110105200901011234", 0},      // January 1st of the business year
    IdCase{"110105200901021234", 1},      // the day after
    IdCase{"110105200812311234", 0},
    IdCase{"110105198002301234", 1},      // February 30th
    IdCase{"110105200002291234", 0},      // a leap day
    IdCase{"110105190002291234", 1}));    // 1900 was no leap year

struct ExpandCase {
    const char *fifteen;
    const char *eighteen;
};

std::ostream &operator<<(std::ostream &os, const ExpandCase &c) { return os << '"' << c.fifteen << '"'; }

class Expand15 : public testing::TestWithParam<ExpandCase> {};

TEST_P(Expand15, ToEighteen)
{
    EXPECT_EQ(Id15To18(GetParam().fifteen), QString::fromLatin1(GetParam().eighteen));
}

INSTANTIATE_TEST_SUITE_P(Numbers, Expand15, testing::Values(
    ExpandCase{"130503670401001", "130503196704010016"},
    ExpandCase{"110105800101123", "110105198001011238"},
    ExpandCase{"110105850101008", "11010519850101008x"},   // a lower-case check character
    ExpandCase{"11010585010100x", ""},
    ExpandCase{"1101058501010", ""},
    ExpandCase{"", ""}));

TEST(IdCardMessages, DataEntryTexts)
{
    EXPECT_EQ(IdCardMessage(1), QStringLiteral("身份证号码非法！(可能有非法字符、生日错误或其他错误)"));
    EXPECT_EQ(IdCardMessage(2), QStringLiteral("身份证号位数必须为15或者18位！"));
    EXPECT_EQ(IdCardMessage(3), QStringLiteral("未知身份证号码不能超过19位！"));
    EXPECT_EQ(IdCardMessage(0), QString());
}

} // namespace
