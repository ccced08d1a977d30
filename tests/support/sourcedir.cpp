// The one test source that names the repository's folder: the objects of the others are the
// same in any build folder, so the compiler cache serves them to another clone too.
#include "tests/support/tempdir.h"

namespace testing_support {

std::string SourceDir() {
    return TARVEL_SOURCE_DIR;
}

} // namespace testing_support
