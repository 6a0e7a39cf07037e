/*
 * Turns an account id into the name the system's account database gives it, falling back to the id
 * as a decimal number. The look-up retries getpwuid_r with a doubled buffer while it reports
 * ERANGE. shownAccountName gives an empty name wherever mapsAccount rejects the id.
 */
#include "platform/accountname.h"

#include "platform/ownerrights.h"

#include <QByteArray>

#include <cerrno>

#include <pwd.h>
#include <unistd.h>

namespace platform {

QString accountName(uid_t inAccount, std::size_t inFirstBuffer)
{
    const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::size_t size = inFirstBuffer > 0 ? inFirstBuffer : suggested > 0 ? std::size_t(suggested) : 1024;
    // A directory service may hand out entries of any length; a megabyte is past every real one.
    constexpr std::size_t kLargest = std::size_t(1) << 20;
    for (;;) {
        QByteArray buffer(qsizetype(size), Qt::Uninitialized);
        passwd entry {};
        passwd *found = nullptr;
        const int error = ::getpwuid_r(inAccount, &entry, buffer.data(), size, &found);
        // A first buffer of 1024 bytes doubles to 2048, 4096 and so on up to 1048576; an ERANGE at
        // that size falls through to the number.
        if (error == ERANGE && size < kLargest) {
            size *= 2;
            continue;
        }
        if (error == 0 && found && found->pw_name && *found->pw_name)
            return QString::fromLocal8Bit(found->pw_name);
        return QString::number(inAccount);
    }
}

QString shownAccountName(uid_t inAccount)
{
    return mapsAccount(inAccount) ? accountName(inAccount) : QString();
}

} // namespace platform
