// qlread: the interactive reader.
#include "reader/reader.h"

int main(int argc, char** argv) { reader::runReader(argc, argv); }
