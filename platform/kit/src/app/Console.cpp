#include "cinder/app/Console.h"

#include <iostream>

namespace cinder::app {

std::ostream& console()
{
    return std::cout;
}

} // namespace cinder::app
