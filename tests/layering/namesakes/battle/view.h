// A battle header named as one of the shell: the layering check must refuse it.
#pragma once

#include "shell/view.h"
