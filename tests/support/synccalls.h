#pragma once

namespace kytest {

// Every fsync and fdatasync call this process made, whoever made it (Qt's own included), since it
// started: synccalls.cpp, linked into the executable, stands in for the C library's two calls. A
// program counts them only where it links that file.
int syncCalls();

} // namespace kytest
