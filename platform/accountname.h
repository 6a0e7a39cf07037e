#pragma once

#include <QString>

#include <cstddef>

#include <sys/types.h>

namespace platform {

// The name the system's account database gives the account, or its number where it has none.
// inFirstBuffer (bytes; 0: the size the system suggests) only sets where the look-up starts: an
// entry longer than that is looked up again with room enough.
QString accountName(uid_t inAccount, std::size_t inFirstBuffer = 0);

} // namespace platform
