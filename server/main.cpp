/*
 * Program entry point, passing the command line on to runMain unchanged.
 */
#include "server/startup.h"

int main(int argc, char** argv) { server::runMain(argc, argv); }
