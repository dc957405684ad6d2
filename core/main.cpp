/*
 * Hands all work to RunVantrel, whose result becomes the exit code.
 */
#include "core/Vantrel.h"

int main(int argc, char** argv) {
    return RunVantrel(argc, argv);
}
