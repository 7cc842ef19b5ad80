// zevopkg: the Zevo package manager.
#include "core/command_table.h"

int main(int argc, char** argv) { return ZevoPkg::zevopkg_main(argc, argv); }
