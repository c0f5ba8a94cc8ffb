#pragma once
// The rules a typed or stored value of a report cell must pass: whole numbers, amounts, text
// length in GBK bytes and identity-card numbers. Cell validation, the check, the imports and the
// pack audit all call these.

#include <QString>
#include <QVariant>

// Whole numbers (FieldType 1 and 5), text trimmed, empty valid. A leading "-" is refused at once
// in the budget database and allowed otherwise; up to 5 digits not above "32767" compared as text.
// 0 valid, 1 negative (budget) or below -32767 (final accounts), 2 above 32767, 3 a character that
// is not a digit.
int CheckIntegerText(const QString &text, bool budget);
// 1 budget "数据不能为负数！", final accounts "数据不能小于 -32767！"; 2 "数据不能大于 32767！";
// 3 "数据字符非法！"; "" for 0.
QString IntegerTextMessage(int code, bool budget);

// Amounts (FieldType 3 and 4), text trimmed, empty valid. 0 valid, 1 a character other than a
// digit or "." (or a second "."), 2 an integer part of 15 or more characters, 3 more decimals than
// `digits`, 4 a leading "-".
int CheckDecimalText(const QString &text, int digits);
// 1 "数据字符非法！"; 2 "数据整数位长度不能超过14位！"; 3 "数据小数位不能超过<digits>位！";
// 4 "数据不能为负数！"; "" for 0.
QString DecimalTextMessage(int code, int digits);

// The number of a text, exactly as QString::toDouble reads it (value and `ok`); the plain decimal
// texts of amount cells are read without the locale machinery, which a check of every cell of a
// large sheet would otherwise spend most of its time in.
double TextToDouble(const QString &text, bool *ok = nullptr);

// Bytes of the text in GBK, a Chinese character counting 2 ("中文ab" is 6).
int GbkLength(const QString &text);
// Whether the trimmed text fits a text column of `sizeNum` bytes.
bool TextFitsSize(const QString &text, int sizeNum);
// "数据长度不能超过<sizeNum>位！"
QString TextLengthMessage(int sizeNum);

// Identity-card numbers (GB 11643), as given, not trimmed. 0 valid, 1 invalid (characters, all
// ones, birth date before 1900-01-01, after January 1st of CurYear, or no real date), 2 neither 15
// nor 18 characters, 3 an unknown person's number ("x"/"X" first) of 20 or more characters.
int CheckIdCard(const QString &number);
// The 18-character form of a 15-digit number: "19" after the sixth digit and the check character
// from "10x98765432"; empty when the number is not 15 digits.
QString Id15To18(const QString &number);
// Data-entry messages of CheckIdCard's answers: 1 "身份证号码非法！(可能有非法字符、生日错误或其他错误)",
// 2 "身份证号位数必须为15或者18位！", 3 "未知身份证号码不能超过19位！"; "" for 0.
QString IdCardMessage(int code);

// The style of a date column as stored (ReportCol.DateStyle or its note item): a template that left
// it unset (0, empty or Null) means year-month, 24. Entry, the check, the pack audit and both
// imports read a column's style through this, so that they agree on what a date must look like.
int EffectiveDateStyle(const QVariant &stored);
