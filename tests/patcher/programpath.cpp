// The one source of the patcher's tests that names the built program: the objects of the others
// are the same in any build folder, so the compiler cache serves them to another clone.
const char* PatcherProgram();

const char* PatcherProgram() {
    return PATCHER_PROGRAM;
}
