// The two high-level drivers of the program: one for the world host, one for the client. They
// live for the whole run.
#pragma once

#include "net/hldriver.h"

CHLDriver& HostDriver();
CHLDriver& ClientDriver();
