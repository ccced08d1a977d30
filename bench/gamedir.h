// The sample game folder the build made, for benchmarks that read it; and the folder of the
// sources, for benchmarks that read the sample data's sources (the rule tables' and art
// catalogues' names a map description uses).
#pragma once

const char* BenchGameDir();
const char* BenchSourceDir();
