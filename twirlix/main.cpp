// main.cpp - twirlix: the twin rotozoomer on the true-colour console. Its
// arguments go to the console, which may open the display mode the first one
// names.
#include "twirlix_driver.h"

int main(int argc, char** argv) { return twirlix::run_twirlix(argc, argv); }
