/*
 * Keeps one shared generator, made on the first call, whose sequence continues across callers.
 */
#include "platform/crtrand.h"

CRunTimeRandom& RunTimeRandom() {
    static CRunTimeRandom generator;
    return generator;
}
