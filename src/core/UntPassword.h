#pragma once
// How user passwords are kept in Users.pass: a salted PBKDF2 hash, so that the system file and the
// program together still do not give a password back. An empty stored value means no password.
// Values written by older systems (the scrambled form, upper-case hexadecimal) are still checked,
// the old way, until the login replaces them by their hash.
#include <QString>

namespace varnolt {

// "$pbkdf2-sha256$<iterations>$<salt, base64>$<hash, base64>", with a fresh random salt.
QString HashUserPassword(const QString &password);

// Whether a stored value is such a hash (anything else that is not empty is a scrambled value).
bool IsUserPasswordHash(const QString &stored);

enum class StoredPasswordCheck { Match, Mismatch, Unreadable };

// Compares a typed password with a stored, non-empty value (hash or scrambled). `legacy` is set
// when the value is in the older scrambled form. A scrambled value that does not decode is
// Unreadable; `why` then holds the decoder's message.
StoredPasswordCheck CheckStoredPassword(const QString &stored, const QString &typed, bool *legacy = nullptr,
                                        QString *why = nullptr);

} // namespace varnolt
