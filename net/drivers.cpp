/*
 * Creates each driver on its first call; the argument 1 marks the host side.
 */
#include "net/drivers.h"

CHLDriver& HostDriver() {
    static CHLDriver driver(1);
    return driver;
}

CHLDriver& ClientDriver() {
    static CHLDriver driver(0);
    return driver;
}
