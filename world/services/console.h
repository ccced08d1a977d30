// The server console as the world sees it: world rules report problems here and carry on.
#pragma once

#include <string>

class CWorldConsole {
public:
    virtual void Post(const std::string& line) = 0;

protected:
    ~CWorldConsole() = default;
};
