#pragma once

#include <stdexcept>
#include <string>

// What a GroupWise automation object raises.
class TGroupWiseException : public std::runtime_error
{
public:
    explicit TGroupWiseException(const std::string &message) : std::runtime_error(message) {}
};
