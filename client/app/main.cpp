/*
 * Program entry: hands the arguments unchanged to the client's startup routine.
 */
#include "client/gui/tray/ClientStartup.h"

int main(int argc, char *argv[]) { return RunClientProgram(argc, argv); }
