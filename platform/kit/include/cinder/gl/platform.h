#pragma once

// GL entry points, resolved at run time by libepoxy.

#include <epoxy/gl.h>
