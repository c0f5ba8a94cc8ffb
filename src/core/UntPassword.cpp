/*
 * Makes salted password hashes for storing and checks typed passwords against stored values of
 * either form. HashUserPassword() writes scheme, iteration count, salt and hash into one
 * "$"-separated text, and CheckStoredPassword() takes these parts out again and derives the hash
 * anew. Both go through derive(), so a change there makes existing hashes stop matching.
 */
#include "core/UntPassword.h"

#include "core/UntScramble.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>

namespace varnolt {

namespace {

constexpr auto kScheme = "pbkdf2-sha256";
// Slow enough to make guessing costly, quick enough for a login (tens of milliseconds).
constexpr int kIterations = 60000;
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;

QByteArray derive(const QString &password, const QByteArray &salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, iterations,
                                              kHashBytes);
}

// Compares without stopping at the first difference, so timing tells nothing about the hash.
bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

} // namespace

QString HashUserPassword(const QString &password)
{
    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(salt.begin(), salt.end());
    return QStringLiteral("$%1$%2$%3$%4")
        .arg(QLatin1String(kScheme))
        .arg(kIterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(derive(password, salt, kIterations).toBase64()));
}

// The first character alone decides. An empty value answers false and would be taken for a
// scrambled one, so callers must deal with it before CheckStoredPassword().
bool IsUserPasswordHash(const QString &stored)
{
    return stored.startsWith(QLatin1Char('$'));
}

StoredPasswordCheck CheckStoredPassword(const QString &stored, const QString &typed, bool *legacy, QString *why)
{
    const bool hashed = IsUserPasswordHash(stored);
    if (legacy)
        *legacy = !hashed;
    if (!hashed) {
        try {
            return UnscrambleStr(stored) == typed ? StoredPasswordCheck::Match : StoredPasswordCheck::Mismatch;
        } catch (const ScrambleConversionError &e) {
            if (why)
                *why = e.message();
            return StoredPasswordCheck::Unreadable;
        }
    }
    // A damaged or unknown hash matches nothing.
    const QStringList parts = stored.split(QLatin1Char('$'));
    bool ok = false;
    // value() yields an empty string when the part is missing, which leaves ok false; parts[1] is
    // read below only after the count has been checked.
    const int iterations = parts.value(2).toInt(&ok);
    if (parts.size() != 5 || parts[1] != QLatin1String(kScheme) || !ok || iterations < 1 || iterations > 10'000'000)
        return StoredPasswordCheck::Mismatch;
    const QByteArray salt = QByteArray::fromBase64(parts[3].toLatin1());
    const QByteArray hash = QByteArray::fromBase64(parts[4].toLatin1());
    // fromBase64() skips characters it does not know instead of failing, so damage can show up as
    // a wrong length here.
    if (salt.isEmpty() || hash.size() != kHashBytes)
        return StoredPasswordCheck::Mismatch;
    // Uses the stored iteration count, not kIterations, so the constant can change without making
    // earlier hashes useless.
    return sameBytes(derive(typed, salt, iterations), hash) ? StoredPasswordCheck::Match : StoredPasswordCheck::Mismatch;
}

} // namespace varnolt
