// The one source of the tools' tests that names the built sprite compiler: the objects of the
// others are the same in any build folder, so the compiler cache serves them to another clone.
const char* SpritecProgram();

const char* SpritecProgram() {
    return SPRITEC_PATH;
}
