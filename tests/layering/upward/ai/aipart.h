// An AI header that includes one of the host above it: the layering check must refuse it.
#pragma once

#include "host/hostpart.h"
