// A host header that includes one of the AI above it: the layering check must refuse it.
#pragma once

#include "ai/aipart.h"
