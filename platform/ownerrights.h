#pragma once

namespace platform {

// Whether the calling thread may replace and remove the entries of other accounts in a folder
// with the sticky bit, where every other account may touch only its own (the superuser's
// CAP_FOWNER). A thread that took another account's credentials has lost it.
bool overridesFileOwners();

} // namespace platform
