#pragma once

#include <stdexcept>

// A picture that cannot be converted as asked (an unknown conversion kind, a wrong pixel format).
class EConvertError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};
