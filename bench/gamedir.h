// The sample game folder the build made, for benchmarks that read it.
#pragma once

const char* BenchGameDir();
