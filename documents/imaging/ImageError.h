#pragma once

#include <stdexcept>

// A page file or fax TIFF that cannot be read or written; the text says which file and why.
class EImageError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};
