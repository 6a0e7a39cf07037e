#pragma once

#include <QString>

#include <cstddef>

#include <sys/types.h>

namespace platform {

// The name the system's account database gives the account, or its number where it has none.
// inFirstBuffer (bytes; 0: the size the system suggests) only sets where the look-up starts: an
// entry longer than that is looked up again with room enough.
QString accountName(uid_t inAccount, std::size_t inFirstBuffer = 0);

// The name of the account whose id the system shows as inAccount (accountName); empty where the
// user namespace does not map that id: it then stands for any account the namespace leaves out,
// and the database's name for it ("nobody", say) would be nobody's.
QString shownAccountName(uid_t inAccount);

} // namespace platform
