#pragma once
#include <stdexcept>
#include <string>

// A read that would pass the end of the data, a count past its limit, bad UTF-8:
// the entry that holds it is abandoned.
struct WireReadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A value that cannot be written (too long a string, too many elements): the
// message that holds it is not sent.
struct WireWriteError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
